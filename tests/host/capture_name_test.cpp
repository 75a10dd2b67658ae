// Where F11 and F12 put their files.
#include "host/capture_wiring.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/host_state.h"
#include "resources/page_loader.h"
#include "resources/project_manager.h"

namespace belno {
namespace {

namespace fs = std::filesystem;

// Keys work from the moment the window shows, before the kernel has booted and the
// page named on the command line has loaded: a picture taken then goes beside that
// page, not into whatever the current directory is then.
TEST(CaptureName, BeforeThePageLoadsTheFileGoesBesideThePageNamedAtStart) {
  const fs::path dir = fs::temp_directory_path() / ("belno-capture-" + std::to_string(getpid()));
  fs::create_directories(dir / "game");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const std::string savedProject = PrjManager().ProjectFile;
  const std::string savedPage = CurrentPageFile;
  PrjManager().ProjectFile.clear();
  CurrentPageFile.clear();

  std::string error;
  Options options;
  options.args = {"game/page.cmml"};
  RememberStartPage(options);
  fs::create_directories(dir / "elsewhere");
  fs::current_path(dir / "elsewhere");  // as booting changes it
  const std::string beside = CaptureFileName("png", error);
  // Once a page has loaded (without a project), the current directory is that page's.
  CurrentPageFile = "\\loaded.cmml";
  const std::string loaded = CaptureFileName("gif", error);
  CurrentPageFile.clear();
  options.args = {"FULLSCREEN"};
  RememberStartPage(options);
  const std::string none = CaptureFileName("gif", error);

  PrjManager().ProjectFile = savedProject;
  CurrentPageFile = savedPage;
  fs::current_path(before);
  EXPECT_EQ(fs::path(beside).parent_path(), dir / "game" / "captures") << error;
  EXPECT_EQ(fs::path(loaded).parent_path(), dir / "elsewhere" / "captures") << error;
  EXPECT_EQ(fs::path(none).parent_path(), dir / "elsewhere" / "captures") << error;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace belno
