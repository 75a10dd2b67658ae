// Where F11 and F12 put their files.
#include "host/capture_wiring.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/host_state.h"
#include "platform/fs.h"
#include "resources/project_manager.h"

namespace belno {
namespace {

namespace fs = std::filesystem;

// Keys work while the kernel boots: a picture taken before the page named at start has
// loaded goes beside that page, not into the program's folder (the current directory
// then).
TEST(CaptureName, BeforeThePageLoadsTheFileGoesBesideThePageNamedAtStart) {
  const fs::path dir = fs::temp_directory_path() / ("belno-capture-" + std::to_string(getpid()));
  fs::create_directories(dir / "game");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const std::string savedStart = Host().startFile;
  const std::string savedProject = PrjManager().ProjectFile;
  PrjManager().ProjectFile.clear();

  std::string error;
  Host().startFile = platform::ToWindowsPath((dir / "game" / "page.cmml").string());
  const std::string beside = CaptureFileName("png", error);
  Host().startFile.clear();
  const std::string fallback = CaptureFileName("gif", error);

  Host().startFile = savedStart;
  PrjManager().ProjectFile = savedProject;
  fs::current_path(before);
  EXPECT_EQ(fs::path(beside).parent_path(), dir / "game" / "captures") << error;
  EXPECT_EQ(fs::path(fallback).parent_path(), dir / "captures") << error;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace belno
