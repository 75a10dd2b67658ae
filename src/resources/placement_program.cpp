#include "resources/placement_program.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "base/console.h"
#include "base/paths.h"
#include "base/text_file.h"
#include "base/version.h"
#include "compiler/class_file.h"
#include "compiler/eval_cache.h"
#include "natives/native_binding.h"
#include "platform/crc32.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/file_hash.h"
#include "resources/generator.h"
#include "resources/loader.h"
#include "resources/page_loader.h"
#include "resources/project_manager.h"
#include "vm/compile_class.h"
#include "vm/global_value.h"
#include "vm/interpreter.h"
#include "vm/process.h"
#include "vm/resource_paths.h"
#include "vm/rtti.h"

namespace belno {
namespace {

constexpr const char* kHashStatement = "$_hashCode=getPageHashCode()-(";
// The program also records a checksum of its classes' sources: a class restored from
// a backup with an older time stamp still changes the program.
constexpr const char* kClassesComment = "// classes ";

// `text` as a string literal of the language.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Visits the page's tree once per pass and adds the pass's statements.
class TGenIterator : public TResourceIterator {
 public:
  TGenIterator(TMultiEvaluator& program, int pass) : program_(program), pass_(pass) {}

  void Visit(TResource* resource) override {
    if (pass_ == 0) {
      if (auto* global = dynamic_cast<TGlobalValue*>(resource)) {
        if (!global->InitText.empty()) program_.Add(global->Name + "=" + global->InitText + ";");
      } else if (auto* generator = dynamic_cast<TGenerator*>(resource)) {
        Create(*generator);
      }
    } else if (auto* generator = dynamic_cast<TGenerator*>(resource)) {
      SetUp(*generator);
    }
  }

 private:
  void Create(const TGenerator& g) {
    TRTTI* cls = g.ClassRecord();
    if (!cls) {
      ++MissingGeneratorClasses;
      ReportError(g.Name + SJ("のクラス") + g.ClassName +
                      SJ("はありません。オブジェクトの作成を中止します"),
                  nullptr, true);
      return;
    }
    if (!cls->Compiled) {
      ConsolePrint(cls->Name + SJ("はコンパイルされていないので、オブジェクトを生成できません"));
      return;
    }
    program_.Add(g.Name + "=new " + g.ClassName + "();");
  }

  // Only for objects that pass 0 created: setting up one that was skipped would stop
  // the whole program with a run-time error.
  void SetUp(const TGenerator& g) {
    TRTTI* cls = g.ClassRecord();
    if (!cls || !cls->Compiled) return;
    const std::string& name = g.Name;
    for (const std::string& line : g.Insts)
      if (IsFieldOf(cls, LineName(line))) program_.Add(name + "." + line + ";");
    program_.Add(name + ".setGenerator( getResource(" + Quoted(FullPath(&g)) + ").getTObject() );");
    program_.Add(name + ".onGenerate();");
    if (g.Parent && FullPath(g.Parent) == "usr.gen") {
      program_.Add("if ($_design_mode==0) { appear(" + name + "); }" + "else $chars.add(" + name +
                   ");");
      program_.Add("_n_refresh();");
    }
  }

  TMultiEvaluator& program_;
  int pass_;
};

// Visits class records and notes whether one's source is newer than a time.
class TNewerClassFinder : public TResourceIterator {
 public:
  explicit TNewerClassFinder(double time) : time_(time) {}
  void Visit(TResource* resource) override {
    if (found || !dynamic_cast<TRTTI*>(resource) || resource->Src.empty()) return;
    const auto changed = platform::FileModificationTime(resource->Src);
    if (changed && *changed > time_) found = true;
  }
  bool found = false;

 private:
  double time_;
};

// Visits class records and sums up the contents of their source files.
class TClassSourceSum : public TResourceIterator {
 public:
  void Visit(TResource* resource) override {
    if (!dynamic_cast<TRTTI*>(resource) || resource->Src.empty()) return;
    std::string bytes;
    if (!platform::ReadWholeFile(resource->Src, bytes)) bytes.clear();
    sum = platform::Crc32(resource->Src.data(), resource->Src.size(), sum);
    sum = platform::Crc32(bytes.data(), bytes.size(), sum);
  }
  uint32_t sum = 0;
};

uint32_t ClassSourcesSum() {
  TResource* classes = ResourceRoot ? ResourceRoot->FindPath("project.classes") : nullptr;
  TClassSourceSum sum;
  if (classes) classes->Accept(sum);
  return sum.sum;
}

std::string ClassesLine() {
  return kClassesComment + std::to_string(ClassSourcesSum());
}

// The page hash recorded in a program text; false when there is none.
bool RecordedHash(const std::string& text, int32_t& hash) {
  const size_t at = text.find(kHashStatement);
  if (at == std::string::npos) return false;
  const char* digits = text.c_str() + at + std::char_traits<char>::length(kHashStatement);
  char* end = nullptr;
  const long long v = std::strtoll(digits, &end, 10);
  if (end == digits || *end != ')') return false;
  hash = static_cast<int32_t>(v);
  return true;
}

// Runs the program's main code in a process of its own until it halts. An object whose
// onGenerate never finishes is stopped after a bound, like a snippet.
void RunProgram(TRTTI* cls) {
  TInstance* instance = nullptr;
  TProcess* process = nullptr;
  try {
    instance = cls->NewInstance();
    process = TProcess::Create(instance, "");
    const bool preempted = Preempted;
    int64_t steps = 0;
    while (!process->Halted) {
      Run(process, kUnlimitedSteps);
      steps += std::max(process->Granted, 1);
      if (!process->Halted && steps >= kSnippetStepLimit)
        process->Abort(SJ("配置プログラムが") + std::to_string(kSnippetStepLimit) +
                       SJ("命令を実行しても終わらないため中断しました"));
    }
    Preempted = preempted;
  } catch (const std::exception& e) {
    ReportError(e.what(), nullptr, true);
  }
  if (process) process->Free();
  EvalCache().Discard(cls, instance);
}

// Finds the generator, or else the global value, a statement of the program is about.
class TNamedFinder : public TResourceIterator {
 public:
  explicit TNamedFinder(std::string name) : name_(std::move(name)) {}
  void Visit(TResource* resource) override {
    if (generator || resource->Name != name_) return;
    if (auto* g = dynamic_cast<TGenerator*>(resource)) generator = g;
    else if (!global) global = dynamic_cast<TGlobalValue*>(resource);
  }
  TGenerator* generator = nullptr;
  TGlobalValue* global = nullptr;

 private:
  std::string name_;
};

// The variable a statement of the program sets up: "NAME=...", "NAME.field=...", or
// the "appear(NAME)" of the appearance line; empty for the program's own lines.
std::string StatementSubject(const std::string& line) {
  const std::string appear = "appear(";
  if (line.rfind("if ($_design_mode==0)", 0) == 0) {
    const size_t at = line.find(appear);
    if (at == std::string::npos) return std::string();
    const size_t end = line.find(')', at);
    return end == std::string::npos ? std::string() : line.substr(at + appear.size(), end - at - appear.size());
  }
  const size_t end = line.find_first_of("=.");
  if (end == 0 || end == std::string::npos) return std::string();
  const std::string name = line.substr(0, end);
  if (name.find_first_of(" ()!;\"/") != std::string::npos) return std::string();
  return name;
}

}  // namespace

int32_t MissingGeneratorClasses = 0;

std::string PlacementPlaceText(const std::string& file, int32_t position) {
  if (file.empty() || CurrentPageFile.empty() || file != GeneratedFileName()) return std::string();
  const std::string page = platform::ToPosixPath(CurrentPageFile);
  std::string text;
  try {
    text = ReadTextFile(file);
  } catch (const std::exception&) {
    return page;
  }
  // The statement holding the position, or the one before it for a line that names no
  // object ("_n_refresh();" follows the appearance of the object it shows; a check
  // point lies between them).
  size_t end = std::min<size_t>(std::max<int32_t>(position, 0), text.size());
  TResource* usr = ResourceRoot ? ResourceRoot->FindChild("usr") : nullptr;
  for (int back = 0; back < 4 && usr; ++back) {
    const size_t start = end == 0 ? 0 : text.rfind('\n', end - 1);
    const size_t from = start == std::string::npos || end == 0 ? 0 : start + 1;
    size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    std::string line = text.substr(from, to - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string name = StatementSubject(line);
    // The check points the evaluator puts between statements are skipped.
    if (!name.empty() && name != "$_exec_checkPoint") {
      TNamedFinder finder(name);
      usr->Accept(finder);
      if (finder.generator)
        return page + " (generator " + FullPath(finder.generator) + ", class " +
               finder.generator->ClassName + ")";
      if (finder.global) return page + " (global value " + FullPath(finder.global) + ")";
      break;
    }
    if (from == 0) break;
    end = from - 1;
  }
  return page;
}

std::string GeneratedFileName() {
  return TempFileName(CurrentPageFile, kPlacementFilePrefix) + ".belno";
}

void BuildPlacementProgram(TResource* usr, TMultiEvaluator& program) {
  program.Add(kHashStatement + std::to_string(FileHash(CurrentPageFile)) + ");");
  program.Add("if (!$_design_mode) { for (p in $procs) p.kill();} $chars.clear();");
  if (!usr) return;
  TGenIterator pass0(program, 0);
  usr->Accept(pass0);
  TGenIterator pass1(program, 1);
  usr->Accept(pass1);
}

bool PlacementProgramStale(const std::string& file) {
  std::string text;
  int32_t recorded = 0;
  if (!OpenTempDir().ReadWholeFile(LastPathComponent(file), text) || !RecordedHash(text, recorded))
    return true;
  if (recorded != FileHash(CurrentPageFile)) return true;
  if (text.find(ClassesLine() + "\r\n") == std::string::npos) return true;
  const auto written = platform::FileModificationTime(file);
  TResource* classes = ResourceRoot ? ResourceRoot->FindPath("project.classes") : nullptr;
  if (!written || !classes) return false;
  TNewerClassFinder newer(*written);
  classes->Accept(newer);
  return newer.found;
}

void Generate() {
  try {
    const std::string file = GeneratedFileName();
    std::string source;  // the program text when it could not be kept in the file
    // Written in the Temp directory held open: a link there cannot lead out.
    const platform::ConfinedDir temp = OpenTempDir();
    if (!temp.FileExists(LastPathComponent(file)) || PlacementProgramStale(file)) {
      ConsolePrint(SJ("ページ再構築中"));
      TMultiEvaluator program;
      BuildPlacementProgram(ResourceRoot ? ResourceRoot->FindChild("usr") : nullptr, program);
      // The compiled form of an older program must not be taken for this one.
      temp.RemoveFile(LastPathComponent(TempFileName(file, kClassFilePrefix)));
      // The file ends with the checksum of the classes it was made for.
      if (!temp.WriteWholeFile(LastPathComponent(file), program.Text() + ClassesLine() + "\r\n")) {
        ConsolePrint(platform::ShownPath(file) + SJ("に書き込めません"));
        source = program.Text();
      }
    }
    const bool inFile = source.empty();
    if (inFile) source = ReadTextFile(file);
    TResource* made = LoadResourceText("<class name=\"eval\" src=\"" +
                                       MarkupValue(inFile ? file : std::string()) + "\"/>");
    auto* cls = dynamic_cast<TRTTI*>(made);
    if (!cls) {
      delete made;
      return;
    }
    // A program that does not compile places nothing; its error is shown, as a page's
    // own class errors are.
    if (CompileClass(cls, source, true) || !cls->Compiled) {
      DestroyResource(cls);
      return;
    }
    RunProgram(cls);
  } catch (const std::exception& e) {
    ReportError(e.what(), nullptr, true);
  }
}

namespace {

extern "C" void GenerateNative(TValue*, int32_t, int32_t) {
  Generate();
}

constexpr natives::TNativeBinding kBootNatives[] = {{"generate", &GenerateNative}};

}  // namespace

void RegisterGenerateNative() {
  natives::BindNatives(natives::KernelClass("classes.lang.Boot"), "classes.lang.Boot",
                       kBootNatives);
}

}  // namespace belno
