/*
 * Turns a "generator" element into a resource that creates one script object and then sets it up,
 * over two InitStep calls. The constructor splits the element's "const_" and "inst_" attributes
 * into "F=V" lines. The first step builds a constructor call from Consts in the constructor's
 * parameter order and runs it. The second writes the matching Insts into the object's fields and
 * calls setGenerator and onGenerate. State carries the generator between the steps and decides
 * what each step adds to the init context.
 */
#include "resources/generator.h"

#include <string_view>

#include "base/console.h"
#include "base/paths.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/text_case.h"
#include "resources/loader.h"
#include "resources/sgml.h"
#include "vm/globals.h"
#include "vm/rtti.h"
#include "vm/script_hooks.h"
#include "vm/symbols.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

constexpr std::string_view kConstPrefix = "const_";
constexpr std::string_view kInstPrefix = "inst_";

// Factory for the tag "generator": the name and src the loader worked out are ignored, because the
// constructor reads both from the element itself.
TResource* MakeGenerator(const TSGML& element, const std::string& baseDir, std::string,
                         std::string) {
  return new TGenerator(element, baseDir);
}

std::string ResolvedSrc(const TSGML& element, const std::string& baseDir) {
  std::string src = element.GetAttr("src");
  return src.empty() ? src : ResolvePath(src, baseDir);
}

// The value the constructor gets for parameter `name`: its "const_" text, or null.
std::string ConstValue(const TStringList& consts, const std::string& name) {
  // The first line whose name matches ignoring ASCII case wins, and its value text goes into the
  // script call as it stands. A parameter with no line gets the literal null.
  for (const std::string& line : consts)
    if (platform::SameTextAscii(LineName(line), name)) return LineValue(line);
  return "null";
}

}  // namespace

std::string LineName(const std::string& line) {
  // Everything before the first "=", or the whole line when it has none, in which case LineValue
  // is empty. For "x=a=b" the name is "x" and the value "a=b".
  return line.substr(0, line.find('='));
}

std::string LineValue(const std::string& line) {
  const size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

bool IsFieldOf(TRTTI* cls, const std::string& field) {
  if (!cls) return false;
  // A negative symbol means the text was never made a symbol, so it cannot name a field.
  const int32_t symbol = FindSymbol(field);
  return symbol >= 0 && cls->FieldIndex(symbol) >= 0;
}

TGenerator::TGenerator(const TSGML& element, const std::string& baseDir)
    : TResource(element.GetAttr("name"), ResolvedSrc(element, baseDir)),
      ClassName(element.GetAttr("classname")) {
  for (size_t i = 0; i < element.AttrCount(); ++i) {
    const std::string name = element.AttrName(i);
    // The prefixes are matched case-sensitively: "const_width" with value "10" becomes the line
    // "width=10". Other attributes are not kept here.
    if (name.starts_with(kConstPrefix)) {
      Consts.push_back(name.substr(kConstPrefix.size()) + "=" + element.GetAttr(name));
    } else if (name.starts_with(kInstPrefix)) {
      Insts.push_back(name.substr(kInstPrefix.size()) + "=" + element.GetAttr(name));
    }
  }
}

TRTTI* TGenerator::ClassRecord() const {
  // Looked up by full path on every call; nullptr without a tree or a class name.
  if (!ResourceRoot || ClassName.empty()) return nullptr;
  return dynamic_cast<TRTTI*>(ResourceRoot->FindPath(ClassName));
}

void TGenerator::InitStep(TInitContext& ctx) {
  if (State == kIdle) {
    // Set before the lookup: a missing class leaves kNoClass, counted as failed, and an uncompiled
    // class throws out of the step with that state.
    State = kNoClass;
    TRTTI* cls = ClassRecord();
    if (!cls) {
      ReportError(SJ("クラス") + ClassName + SJ("はありません。オブジェクトの作成を中止します"),
                  nullptr, true);
    } else if (!cls->Compiled) {
      throw EResourceError(cls->Name +
                           SJ("はコンパイルされていないので、オブジェクトを生成できません"));
    } else {
      // Stays kFailed unless the snippet returns 0, so an evaluation error counts as a failure.
      State = kFailed;
      std::string args;
      if (const TConstructor* ctor = cls->ConstructorMethod()) {
        // Arguments follow the constructor's parameter order: for parameters x and y and the line
        // "X=5", the call is new C(5,null).
        for (size_t i = 0; i < ctor->ArgNames.size(); ++i) {
          if (i > 0) args += ",";
          args += ConstValue(Consts, ctor->ArgNames[i]);
        }
      }
      const std::string text = "extends classes.lang.Object;\r\n" + Name + "=new " + ClassName +
                               "(" + args + ");" + "\r\n";
      // kCreated is counted pending, so a later pass runs the set-up step.
      if (EvalSnippet(text) == 0) State = kCreated;
    }
  } else if (State == kCreated) {
    const TValue self = HostValue(this);
    // setGenerator receives this resource through the global $_tmp_gen.
    SetGlobal("$_tmp_gen", &self);
    if (TRTTI* cls = ClassRecord()) {
      std::string text = "extends classes.lang.Object;\r\n";
      for (const std::string& line : Insts)
        if (IsFieldOf(cls, LineName(line))) text += Name + "." + line + ";" + "\r\n";
      text += Name + ".setGenerator($_tmp_gen);" + "\r\n";
      text += Name + ".onGenerate();" + "\r\n";
      // Success returns to kIdle, counted done. When the class cannot be found here, the state
      // stays kCreated.
      State = EvalSnippet(text) == 0 ? kIdle : kFailed;
    }
  }
  switch (State) {
    case kIdle:
      ++ctx.Done;
      break;
    case kCreated:
      ++ctx.Pending;
      break;
    default:
      ++ctx.Failed;
      break;
  }
}

void TGenerator::WriteMarkup(TStringList& lines, const std::string&) {
  // A generator without a name names no object to ask.
  if (!Name.empty()) EvalSnippet("if (" + Name + ") " + Name + ".onSaveToGen();");
  std::string line =
      "<generator className=\"" + MarkupValue(ClassName) + "\" name=\"" + MarkupValue(Name) + "\"";
  if (!Src.empty()) line += " src=\"" + MarkupValue(RelativePath(Src, ResourceBaseDir)) + "\"";
  // Prefixes are written lower-case and every value escaped. The indent is not used, and inst_
  // attributes come before const_ ones.
  for (const std::string& inst : Insts)
    line += " inst_" + LineName(inst) + "=\"" + MarkupValue(LineValue(inst)) + "\"";
  for (const std::string& c : Consts)
    line += " const_" + LineName(c) + "=\"" + MarkupValue(LineValue(c)) + "\"";
  line += "/>";
  lines.push_back(line);
}

void TGenerator::BeforeDestroy() {
  // The global is looked up without creating it: destroying a page must not add globals.
  TResource* global = GlobalValueList ? GlobalValueList->FindChild(Name) : nullptr;
  TValue* slot = global ? global->ValueRef() : nullptr;
  TInstance* object = slot ? ValueToObject(slot) : nullptr;
  // The field is cleared only when it holds a host reference to this very generator; any other
  // value is left and reported as unmatched.
  if (TValue* field = object ? FieldSlot(object, SymGenerator) : nullptr) {
    if (field->tag == vkHost && HostOf(*field) == this) {
      *field = TValue::Null();  // a host reference holds no count
      ConsolePrint("TGenerator.Destroy :" + Name + " matched.");
    } else {
      ConsolePrint("TGenerator.Destroy : " + Name + " UNmatched.");
    }
  }
  TResource::BeforeDestroy();
}

void SetInstAttr(TGenerator* generator, const std::string& field, const std::string& text) {
  if (!generator) return;
  TStringList& insts = generator->Insts;
  // Only the first matching line is removed and the new one appended, so a replaced setting moves
  // to the end.
  for (auto it = insts.begin(); it != insts.end(); ++it) {
    if (platform::SameTextAscii(LineName(*it), field)) {
      insts.erase(it);
      break;
    }
  }
  if (!text.empty()) insts.push_back(field + "=" + text);
}

TGenerator* GeneratorOf(const TValue* v) {
  // nullptr for a resource that is not a generator.
  return dynamic_cast<TGenerator*>(ResourceOf(v));
}

void InstallGenerators() {
  RegisterResourceTag("generator", &MakeGenerator);
}

}  // namespace belno
