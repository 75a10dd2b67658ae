// A newcomer's path, followed literally: the guide's first project is built from the
// guide's own code blocks and played; the kernel reference is what its tool makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "game/played_project.h"

namespace belno {
namespace {

using testing::PlayedProject;
using testing::ReadFile;

// The code blocks that follow a line "**first/NAME**", by NAME.
std::map<std::string, std::string> FirstProjectFiles(const std::string& guide) {
  std::map<std::string, std::string> files;
  std::istringstream in(guide);
  std::string line, pending;
  while (std::getline(in, line)) {
    if (line.rfind("**first/", 0) == 0 && line.size() > 4 && line.substr(line.size() - 2) == "**") {
      pending = line.substr(2, line.size() - 4);
      continue;
    }
    if (!pending.empty() && line.rfind("```", 0) == 0) {
      std::string body;
      while (std::getline(in, line) && line.rfind("```", 0) != 0) body += line + "\n";
      files[pending] = body;
      pending.clear();
    }
  }
  return files;
}

TEST_F(PlayedProject, TheGuidesFirstProjectPlaysFromItsOwnCodeBlocks) {
  const auto files = FirstProjectFiles(ReadFile(std::string(BELNO_SOURCE_DIR) + "/docs/guide.md"));
  ASSERT_EQ(files.size(), 4u);
  for (const auto& [name, body] : files) root.Put(name, body);
  ASSERT_EQ(std::system(("python3 " + root.Posix("first/make_sheet.py")).c_str()), 0);
  root.Put("in.txt", "2 down 37\n60 up 37\n");
  const Run r = Play("--frames 600 --input " + root.Posix("in.txt") + " --screenshot " +
                     root.Posix("shot.png") + " " + root.Posix("first/first.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "ready: the ball flies at speed 4");
  EXPECT_TRUE(Has(r.out, "bounce") || Has(r.out, "missed 1")) << r.out;
  // The player made the project file the guide speaks of.
  EXPECT_TRUE(Has(root.Get("first/default.belnoprj"), "<resourcelist name=\"project\">"));
  ExpectPicture(root.Posix("shot.png"), "guide-first.png");
}

TEST_F(PlayedProject, TheKernelReferenceIsWhatItsToolMakes) {
  const std::string out = root.Posix("reference.md");
  ASSERT_EQ(std::system(("python3 " + std::string(BELNO_SOURCE_DIR) +
                         "/tools/make_kernel_reference.py " + out)
                            .c_str()),
            0);
  EXPECT_EQ(ReadFile(out), ReadFile(std::string(BELNO_SOURCE_DIR) + "/docs/kernel-reference.md"))
      << "run python3 tools/make_kernel_reference.py";
}

}  // namespace
}  // namespace belno

namespace belno {
namespace {

using testing::PlayedProject;

// The guide's commands name output files relative to where the player is started;
// loading a page changes the working directory, and the files still land there.
TEST_F(PlayedProject, RelativeOutputFilesLandInTheStartingDirectory) {
  CopySource("examples/keys", "examples/keys");
  std::filesystem::create_directories(root.Posix("here"));
  root.Put("here/in.txt", "2 down 39\n");
  const std::string cmd = "cd " + root.Posix("here") + " && " + BELNO_BINARY +
                          " --headless --root " + root.Posix() +
                          " --frames 5 --input in.txt --record rec.txt --screenshot shot.png"
                          " --wav-out out.wav " +
                          root.Posix("examples/keys/keys.cmml") + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_FALSE(root.Get("here/shot.png").empty());
  EXPECT_FALSE(root.Get("here/out.wav").empty());
  EXPECT_TRUE(Has(root.Get("here/rec.txt"), "2 down 39")) << root.Get("here/rec.txt");
}

}  // namespace
}  // namespace belno
