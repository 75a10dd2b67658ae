#include "host/script_command.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "base/console.h"
#include "base/host_state.h"
#include "base/paths.h"
#include "base/text_file.h"
#include "compiler/class_compiler.h"
#include "compiler/eval_cache.h"
#include "host/boot_kernel.h"
#include "host/graphics_wiring.h"
#include "host/input_script.h"
#include "host/page_system.h"
#include "host/source_lines.h"
#include "host/startup.h"
#include "natives/key_frame.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/keyboard.h"
#include "platform/message_text.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/resource_list.h"
#include "storage/host_handles.h"
#include "vm/code_printer.h"
#include "vm/compile_class.h"
#include "vm/functions.h"
#include "vm/interpreter.h"
#include "vm/opcodes.h"
#include "vm/process.h"
#include "vm/resource.h"
#include "vm/rtti.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

constexpr int kExitNotCompiled = kExitUnusable;

void Fail(const std::string& utf8) {
  platform::PrintMessage(utf8);
}

// The file as an absolute internal path, found before start-up changes the current
// directory; empty when it cannot be resolved.
std::string AbsoluteSource(const std::string& file) {
  char* real = realpath(file.c_str(), nullptr);
  if (!real) return std::string();
  std::string path = platform::ToWindowsPath(real);
  std::free(real);
  return path;
}

// The list at `name` below `parent`, made when missing.
TResource* ListAt(TResource* parent, const char* name) {
  if (TResource* found = parent->FindChild(name)) return found;
  auto* list = new TResourceList(name, "");
  parent->AddChild(list);
  return list;
}

// The kernel booted as for the player, without project or page. False (after saying
// why) when the kernel cannot be used.
}  // namespace

void BootWithoutPage() {
  // Modules load for scripts too; projects and pages do not.
  InstallPageSystem();
  InstallGraphics(false);  // pattern sheets load; without a window no sprites are made
  platform::SetMessageBoxesHeadless(true);
  platform::UseVirtualClock(true);
  Host().booting = true;
  InitHost();
  BootSystem(false);
  // A script runs like a page's objects, not like a page being designed.
  DesignMode = false;
}

namespace {

bool StartSystem(const Options& options) {
  HostState& host = Host();
  host.options = options;
  host.printToStdout = true;
  SetConsoleEcho(options.console, options.consoleGc);
  SetTraceEcho(true);
  ConsoleHooks().sourceLine = SourceLineOf;
  try {
    BootWithoutPage();
  } catch (const EKernelUnusable& e) {
    Fail(platform::SjisToUtf8(e.what()));
    return false;
  }
  return true;
}

// The class name of a source file: its name without the extension, made a name the
// language can write (other characters become "_"), so that `new NAME()` and the
// class's dotted path both work.
std::string ClassNameOf(const std::string& source) {
  std::string name = BaseName(source);
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      ++i;  // a double-byte character: its trail byte may be anything
    } else if (!std::isalnum(c) && c != '_') {
      name[i] = '_';
    }
  }
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) name.insert(0, "_");
  return name;
}

// Compiles the source file as a class under "usr.classes" (its short name is the file
// name without extension, also usable as an alias when no kernel class has it).
// Returns the class, or nullptr (after the compiler's report) when it did not compile.
TRTTI* CompileSourceFile(const std::string& source, const std::string& given) {
  std::string text;
  try {
    text = ReadTextFile(source);
  } catch (const std::exception& e) {
    Fail(platform::SjisToUtf8(e.what()));
    return nullptr;
  }

  auto* cls = new TRTTI(ClassNameOf(source), source);
  ListAt(ListAt(ResourceRoot, "usr"), "classes")->AddChild(cls);

  // Errors name the file as it was given, as parse and compile do.
  TCompileError error;
  error.ShownPath = platform::Utf8ToSjis(given);
  if (CompileClassSource(cls, text, true, &error)) {
    NoteFailure(kExitUnusable);
    return nullptr;
  }
  if (!cls->Compiled) {
    // Its superclass exists but did not compile (reported at start-up).
    const std::string super = cls->SuperClass ? cls->SuperClass->Name : std::string("?");
    platform::ShowMessageBox(SJ("クラス") + cls->Name + SJ("はスーパークラス") + super +
                             SJ("がコンパイルされていないため、コンパイルできません"));
    return nullptr;
  }
  return cls;
}

// Runs `p` to its end, one step per Run, as the script's main loop does. Returns the
// exit code.
int RunSteps(TProcess* p, const Options& options, TInputScript& input) {
  for (int64_t step = 1;; ++step) {
    if (options.frames >= 0 && step > options.frames) return kExitOk;
    input.ApplyUpTo(step);
    natives::KeyFrame().StartFrame();
    RunStep(p, kUnlimitedSteps);
    if (p->Status == 2) return kExitRuntimeError;
    if (p->Halted || Host().exitRequested) return kExitOk;
    platform::AdvanceVirtualClock(17);
  }
}

// A new instance of `cls` with one reference held by `holder`, its constructor run to
// its end (a constructor that suspends is resumed; one that never ends is stopped as a
// snippet would be). False when the constructor failed (reported by its process).
bool Construct(TRTTI* cls, TValue* holder) {
  StoreObject(holder, cls->NewInstance());
  if (!cls->ConstructorMethod()) return true;
  TProcess* ctor = TProcess::Create(ObjectOf(*holder), "constructor");
  int64_t steps = 0;
  while (!ctor->Halted && !Host().exitRequested) {
    Run(ctor, kUnlimitedSteps);
    steps += std::max(ctor->Granted, 1);
    if (!ctor->Halted && steps >= kSnippetStepLimit)
      ctor->Abort(SJ("コンストラクタが") + std::to_string(kSnippetStepLimit) +
                  SJ("命令を実行しても終わらないため中断しました"));
  }
  const bool ok = ctor->Status != 2;
  ctor->Free();
  return ok;
}

void Print(const std::string& sjis) {
  const std::string utf8 = platform::SjisToUtf8(sjis);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

// Each instruction is printed as it is read: the listing of a large class is many times
// the size of its source and is never held whole.
void PrintListing(const std::string& title, const TCompiledInfo* info) {
  Print(title + "\n");
  if (!info) return;
  const uint32_t* code = info->Code.data();
  const size_t words = info->Code.size();
  try {
    for (size_t ip = 0; ip < words && code[ip] != Op_Halt;) {
      char address[16];
      std::snprintf(address, sizeof(address), "%08X:", static_cast<unsigned>(ip * 4));
      Print("  " + std::string(address) + PrintInstruction(code + ip, words - ip) + "\n");
      ip += InstructionWords(code + ip,
                             static_cast<uint32_t>(std::min<size_t>(words - ip, UINT32_MAX)));
    }
  } catch (const std::exception& e) {
    Print("  " + std::string(e.what()) + "\n");
  }
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

int ScriptCommand(const std::string& file, const Options& options) {
  const std::string source = AbsoluteSource(file);
  if (source.empty()) {
    Fail("cannot read file: " + file);
    return kExitNotCompiled;
  }
  TInputScript input;
  std::string error;
  if (!options.inputFile.empty() && !input.Load(options.inputFile, error)) {
    Fail(error);
    return kExitUnusable;
  }
  if (!StartSystem(options)) return kExitNotCompiled;
  TRTTI* cls = CompileSourceFile(source, file);
  if (!cls) return kExitNotCompiled;

  TValue self = TValue::Null();
  int code = kExitOk;
  try {
    if (!Construct(cls, &self)) {
      code = kExitRuntimeError;
    } else if (!Host().exitRequested) {
      TProcess* p = TProcess::Create(ObjectOf(self), "");
      code = RunSteps(p, options, input);
      p->Free();
    }
  } catch (const std::exception& e) {
    // Creating the process failed (no code to run, an uncompiled class).
    platform::ShowMessageBox(e.what());
    code = kExitRuntimeError;
  }
  StoreNull(&self);
  // A run-time error of any process (one nested in exec, a destructor) fails the run, as
  // it does in play.
  if (AbortedProcesses > 0) code = std::max(code, kExitRuntimeError);
  // However the run ended (its end, exit, a run-time error), what was written is kept.
  storage::CloseOpenStreams();
  std::fflush(stdout);
  return code;
}

int CompileCommand(const std::string& file, const Options& options) {
  const std::string source = AbsoluteSource(file);
  std::string text;
  if (source.empty() || !platform::ReadWholeFile(source, text)) {
    Fail("cannot read file: " + file);
    return kExitUnusable;
  }
  try {
    text = SourceText(platform::WithCrLf(text), source);
  } catch (const std::exception& e) {
    Fail(platform::SjisToUtf8(e.what()));
    return kExitUnusable;
  }
  if (!StartSystem(options)) return kExitNotCompiled;
  Host().printToStdout = false;

  // No source path: nothing is cached and errors are reported here, with their offset.
  auto* cls = new TRTTI(ClassNameOf(source), "");
  ListAt(ListAt(ResourceRoot, "usr"), "classes")->AddChild(cls);
  TCompileError error;
  error.ShownPath = platform::Utf8ToSjis(file);
  if (CompileClassSource(cls, text, false, &error)) {
    // The same report as a class of a page gives; the file is named as it was given.
    if (error.Message == SJ("文法エラー:")) error.Message += error.ShownPath;
    platform::ShowMessageBox(error.Message + "\n" + error.Where);
    return kExitNotCompiled;
  }
  if (!cls->Compiled) {
    Fail(file + ": the superclass is not compiled");
    return kExitNotCompiled;
  }
  PrintListing("main:", cls->Info);
  for (TFunction* fn : cls->Methods) {
    auto* normal = dynamic_cast<TNormalFunction*>(fn);
    if (!normal || fn->OwnerClass != cls) continue;  // inherited: listed with its class
    PrintListing(std::string(normal->KindName()) + " " + fn->NameText() + "(" +
                     Joined(normal->ArgNames) + ") var " + Joined(normal->LocalNames) + ":",
                 normal->Code);
  }
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace belno
