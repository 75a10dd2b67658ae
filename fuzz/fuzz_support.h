// What the fuzz targets share: a quiet player state, the kernel booted once per process
// (as `belno script` boots it) and a scratch file for loaders that take a path.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/console.h"
#include "base/host_state.h"
#include "host/boot_kernel.h"
#include "host/script_command.h"
#include "host/startup.h"
#include "lang/language_definition.h"
#include "lang/lex_elem.h"
#include "lang/yup.h"
#include "platform/msgbox.h"
#include "resources/resource_list.h"
#include "vm/globals.h"
#include "vm/interpreter.h"
#include "vm/process.h"
#include "vm/rtti.h"

namespace belno::fuzz {

// Message boxes, console lines and prints go nowhere: a fuzz run prints only what
// libFuzzer says.
inline void Quiet() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::SetMessageBoxSink([](const std::string&) {});
  platform::SetMessageBoxesHeadless(true);
  ConsoleHooks().lineListener = [](const std::string&) {};
  SetConsoleEcho(false);
  SetTraceEcho(false);
}

// The directory of the running executable, where the fuzz build stages kernel/.
inline std::string ProgramDirectory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

// Boots the kernel (no project, page, window or sound) once; the targets that run or
// compile scripts call it from LLVMFuzzerInitialize. Ends the process when the kernel
// cannot be used: the fuzz build is then broken, not the input.
inline void BootKernelOnce() {
  static bool booted = false;
  if (booted) return;
  booted = true;
  Quiet();
  HostState& host = Host();
  host.options.headless = true;
  host.options.root = ProgramDirectory();
  host.printToStdout = false;
  try {
    BootWithoutPage();
  } catch (const EKernelUnusable& e) {
    std::fprintf(stderr, "fuzz: the kernel cannot be booted: %s\n", e.what());
    std::exit(1);
  }
  Quiet();  // start-up installs console listeners of its own
}

// The language's tokenizer and parser, made once.
inline lang::TYup& Language() {
  static lang::TYup* yup = [] {
    Quiet();
    auto* y = new lang::TYup;
    lang::LoadLanguageDefinition(*y);
    y->SetOnCreateList(lang::DefaultCreateList);
    return y;
  }();
  return *yup;
}

// "usr.classes", made when missing: where the targets put the classes they compile.
inline TResourceList* UsrClasses() {
  TResource* usr = ResourceRoot->FindChild("usr");
  if (!usr) {
    usr = new TResourceList("usr", "");
    ResourceRoot->AddChild(usr);
  }
  TResource* classes = usr->FindChild("classes");
  if (!classes) {
    classes = new TResourceList("classes", "");
    usr->AddChild(classes);
  }
  return static_cast<TResourceList*>(classes);
}

// Runs the main code of a new instance of `cls` in a process of its own until it halts,
// `budget` steps are spent or two seconds have passed (a step may copy a string of many
// megabytes). Returns the instance, which the caller may still have to discard.
inline TInstance* RunBounded(TRTTI* cls, int64_t budget) {
  TInstance* instance = nullptr;
  TProcess* p = nullptr;
  try {
    instance = cls->NewInstance();
    p = TProcess::Create(instance, "");
    const auto start = std::chrono::steady_clock::now();
    int64_t steps = 0;
    while (!p->Halted) {
      Run(p, 16);
      steps += std::max(p->Granted, 1);
      if (!p->Halted &&
          (steps >= budget || std::chrono::steady_clock::now() - start > std::chrono::seconds(2)))
        p->Abort("step budget spent");
    }
  } catch (const std::exception&) {
  }
  if (p) p->Free();
  return instance;
}

// A file of this process holding `bytes`, for loaders that read a path; rewritten on
// every call.
inline const std::string& ScratchFile(std::string_view bytes, const char* suffix) {
  static std::string path;
  path = (std::filesystem::temp_directory_path() /
          ("belno_fuzz_" + std::to_string(getpid()) + suffix))
             .string();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  return path;
}

// Reads the fuzzer's bytes as choices.
class Choices {
 public:
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  // 0 .. n-1; 0 once the bytes are used up, so every program ends.
  uint32_t Below(uint32_t n) {
    if (n <= 1 || pos_ >= size_) return 0;
    return data_[pos_++] % n;
  }
  bool Chance(uint32_t n) { return Below(n) == 0 && !Empty(); }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace belno::fuzz
