// A scratch program directory for one test: Host().programDir and ResourceBaseDir point
// at it (so Temp and the class files lie inside), and source files are written there
// with time stamps of the test's choosing.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "base/host_state.h"
#include "compiler/class_file_cache.h"
#include "platform/fs.h"
#include "vm/resource.h"

namespace belno::testing {

class ProgramDirScope {
 public:
  // A time stamp in 2020: far from "now", even (the packed form counts two seconds).
  static constexpr std::time_t kSourceTime = 1600000000;

  ProgramDirScope() {
    char tmpl[] = "/tmp/belno-program-XXXXXX";
    posix_ = mkdtemp(tmpl);
    savedProgramDir_ = Host().programDir;
    savedBase_ = ResourceBaseDir;
    Host().programDir = platform::ToWindowsPath(posix_);
    ResourceBaseDir = Host().programDir;
  }
  ~ProgramDirScope() {
    Host().programDir = savedProgramDir_;
    ResourceBaseDir = savedBase_;
    std::filesystem::remove_all(posix_);
  }
  ProgramDirScope(const ProgramDirScope&) = delete;
  ProgramDirScope& operator=(const ProgramDirScope&) = delete;

  std::string Win() const { return Host().programDir; }
  // The internal path of `rel` ("src\\A.belno") below the directory.
  std::string Win(const std::string& rel) const { return Host().programDir + "\\" + rel; }

  // Writes the file `rel` (directories made as needed) and sets its modification time.
  std::string WriteSource(const std::string& rel, const std::string& text,
                          std::time_t time = kSourceTime) const {
    const std::string path = Win(rel);
    std::filesystem::create_directories(
        std::filesystem::path(platform::ToPosixPath(path)).parent_path());
    platform::WriteWholeFile(path, text);
    SetTime(path, time);
    return path;
  }
  static void SetTime(const std::string& winPath, std::time_t time) {
    const timespec times[2] = {{time, 0}, {time, 0}};
    utimensat(AT_FDCWD, platform::ToPosixPath(winPath).c_str(), times, 0);
  }

  static std::string ReadFile(const std::string& winPath) {
    std::string bytes;
    platform::ReadWholeFile(winPath, bytes);
    return bytes;
  }

 private:
  std::string posix_;
  std::string savedProgramDir_;
  std::string savedBase_;
};

}  // namespace belno::testing
