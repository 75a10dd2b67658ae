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

  // stderr without the report of a call to a dialog this player does not have yet:
  // the InputBox natives are bound where the dialogs are built; until then the call
  // fails in a process of its own and the game goes on.
  static std::string WithoutMissingDialog(const std::string& err) {
    std::istringstream in(err);
    std::string line, kept, block;
    while (std::getline(in, line)) {
      if (line.find("InputBox.belno") != std::string::npos) {
        block.clear();
        std::getline(in, line);  // the caller's line
        continue;
      }
      if (!block.empty()) kept += block;
      block = line + "\n";
    }
    return kept + block;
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
