// Player-level checks of what a hostile or careless script cannot do to the player.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/run_belno.h"

namespace belno {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Script files of `belno script` live in "files" beside the executable.
fs::path ScriptFilesDir() {
  return fs::path(BELNO_BINARY).parent_path() / "files";
}

fs::path WriteScript(const std::string& name, const std::string& text) {
  fs::path dir = fs::temp_directory_path() / ("belno_harden_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path file = dir / (name + ".belno");
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

// A writer still open when the run ends, whether the script simply ends or a run-time
// error ends it, has written everything it was given.
TEST(Hardening, OpenWritersAreFlushedWhenTheRunEnds) {
  struct Case {
    const char* name;
    const char* tail;
    int status;
  } cases[] = {
      {"lost_at_end", "", 0},
      {"lost_at_error", "x = 1 / 0;\n", 2},
  };
  for (const Case& c : cases) {
    const fs::path out = ScriptFilesDir() / (std::string(c.name) + ".txt");
    fs::remove(out);
    const fs::path script =
        WriteScript(c.name, std::string("extends Object;\nw = new FileWriter(\"") + c.name +
                                ".txt\");\nw.writeLn(\"important save data\");\n" + c.tail);
    auto r = testing::RunBelnoSplit("script '" + script.string() + "'");
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_EQ(ReadFile(out).substr(0, 19), "important save data") << c.name;
    fs::remove(out);
  }
}

// A resource writer whose URL leaves the project is refused with a console line; the
// file outside is left as it was.
TEST(Hardening, ResourceWritersCannotLeaveTheProject) {
  const fs::path outside = fs::temp_directory_path() / ("belno_outside_" + std::to_string(getpid()) + ".map");
  std::ofstream(outside, std::ios::binary) << "keep";
  const fs::path script = WriteScript(
      "escape", "extends Object;\nw = new ResourceWriter(\"" + outside.string() +
                    "\");\nprint(w._h);\nw.write(65);\nw.close();\n");
  auto r = testing::RunBelnoSplit("--console script '" + script.string() + "'");
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find("outside the project: access refused"), std::string::npos) << all;
  EXPECT_EQ(ReadFile(outside), "keep");
  fs::remove(outside);
}

}  // namespace
}  // namespace belno
