// What the fuzz targets share: a quiet player state, the kernel booted once per process
// (as `belno script` boots it) and a scratch file for loaders that take a path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/console.h"
#include "base/host_state.h"
#include "host/boot_kernel.h"
#include "host/graphics_wiring.h"
#include "host/page_system.h"
#include "host/startup.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "vm/globals.h"
#include "vm/process.h"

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
  InstallPageSystem();
  InstallGraphics(false);
  host.printToStdout = false;
  platform::UseVirtualClock(true);
  try {
    host.booting = true;
    InitHost();
    BootSystem(false);
  } catch (const EKernelUnusable& e) {
    std::fprintf(stderr, "fuzz: the kernel cannot be booted: %s\n", e.what());
    std::exit(1);
  }
  DesignMode = false;
  Quiet();  // start-up installs console listeners of its own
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
