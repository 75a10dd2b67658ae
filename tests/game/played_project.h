// Plays a project of ours (the bundled game, an example) headless in a program directory
// of its own, and compares its pictures with the committed ones.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pages/player_fixture.h"

namespace belno::testing {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class PlayedProject : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // The wave table is made by the build, beside the player.
    std::filesystem::copy_file(
        std::filesystem::path(BELNO_BINARY).parent_path() / "kernel/tones.wdt",
        root.Posix("kernel/tones.wdt"));
  }

  // Copies a directory of the source tree (e.g. "Usr", "examples/keys") to DEST.
  void CopySource(const std::string& from, const std::string& dest) {
    std::filesystem::create_directories(root.Posix(dest));
    std::filesystem::copy(std::string(BELNO_SOURCE_DIR) + "/" + from, root.Posix(dest),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
  }

  // Compares a picture the run wrote with tests/game/expected/NAME. With
  // BELNO_UPDATE_PICTURES=1 in the environment the expected picture is written instead.
  void ExpectPicture(const std::string& actualPath, const std::string& name) {
    const std::string expected = std::string(BELNO_SOURCE_DIR) + "/tests/game/expected/" + name;
    const std::string actual = ReadFile(actualPath);
    ASSERT_FALSE(actual.empty()) << "no picture written for " << name;
    if (std::getenv("BELNO_UPDATE_PICTURES")) {
      std::ofstream(expected, std::ios::binary) << actual;
      return;
    }
    if (actual != ReadFile(expected)) {
      const std::string keep = std::filesystem::temp_directory_path() / ("belno-actual-" + name);
      std::ofstream(keep, std::ios::binary) << actual;
      ADD_FAILURE() << "the picture differs from " << expected << "; this run's is " << keep;
    }
  }
};

}  // namespace belno::testing
