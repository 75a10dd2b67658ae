#include "compiler/class_compiler.h"

#include <exception>
#include <memory>

#include "base/console.h"
#include "base/paths.h"
#include "base/time_analyzer.h"
#include "compiler/class_file_cache.h"
#include "compiler/context.h"
#include "compiler/generators.h"
#include "lang/language_definition.h"
#include "lang/lex_elem.h"
#include "lang/yup.h"
#include "platform/text.h"
#include "vm/compile_class.h"
#include "vm/kernel_classes.h"
#include "vm/resource.h"
#include "vm/rtti.h"

namespace belno {

lang::TYup& CompilerYup() {
  // Never destroyed: parse trees made from its tables may outlive static destruction.
  static lang::TYup* yup = [] {
    auto* y = new lang::TYup;
    lang::LoadLanguageDefinition(*y);
    y->SetOnCreateList(&CompilerCreateList);
    return y;
  }();
  return *yup;
}

bool CompileClassSource(TRTTI* cls, const std::string& source, bool showErrors) {
  return CompileClassSource(cls, source, showErrors, nullptr);
}

bool CompileClassSource(TRTTI* cls, const std::string& source, bool showErrors,
                        TCompileError* error) {
  if (!cls->Src.empty()) {
    ConsolePrint("Compiling " + RelativePath(cls->Src, ResourceBaseDir));
    if (LoadCachedClass(cls, source)) return false;
  }
  auto fail = [&](const std::string& text, int32_t position) {
    // A half-built record must not look usable: back to the state before compilation.
    cls->Uncompile();
    cls->CompileFailed = true;
    if (error) *error = {text, position};
    if (showErrors) ReportErrorAt(text, cls->Src, position, true);
    return true;
  };

  std::unique_ptr<lang::TLexList> tokens;
  std::unique_ptr<lang::TResultList> tree;
  try {
    ProfileScope checkpoint(Profiler(), 10);
    tokens = CompilerYup().Tokenize(source);
    lang::DropComments(*tokens);  // comments are dropped before parsing
    tree = lang::TYup::Parse(*tokens);
  } catch (const std::exception& e) {
    return fail(e.what(), 0);
  }
  if (!tree) return fail(SJ("文法エラー:") + cls->Src, tokens->LastTokenStart);

  TContext ctx(ResourceRoot, ObjectClass, cls, tokens->Source());
  cls->CompileFailed = false;
  try {
    auto* program = dynamic_cast<TResList*>(tree.get());
    if (!program) throw std::logic_error("the parse tree was not made by the compiler");
    // Compilation starts from an empty record; whatever an earlier attempt left goes.
    if (cls->Compiled || cls->Info || !cls->Methods.empty() || cls->FieldNames.Count() > 0)
      cls->Uncompile();
    program->Generate(ctx);
  } catch (const std::exception& e) {
    return fail(e.what(), ctx.CurrentPos);
  }
  if (!cls->Src.empty() && cls->Compiled) SaveCachedClass(cls, source);
  return false;
}

void InstallCompiler() {
  CompileClassHook = [](TRTTI* cls, const std::string& source, bool showErrors) {
    return CompileClassSource(cls, source, showErrors, nullptr);
  };
}

}  // namespace belno
