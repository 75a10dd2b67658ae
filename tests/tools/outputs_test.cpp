// The files a run writes (--gif, --screenshot, --wav-out, --record) and `belno new`: named
// from the directory the player was started in, checked before anything plays, and written
// whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pages/player_fixture.h"
#include "support/run_belno.h"

namespace belno {
namespace {

namespace fs = std::filesystem;

struct Output {
  const char* option;
  const char* file;
  const char* magic;  // how the written file starts
  const char* what;   // as messages name it
};

const Output kOutputs[] = {
    {"--gif", "clip.gif", "GIF89a", "the GIF"},
    {"--screenshot", "shot.png", "\x89PNG", "the screenshot"},
    {"--wav-out", "sound.wav", "RIFF", "the recording"},
    {"--record", "moves.txt", "# belno input record", "the record file"},
};

class Outputs : public testing::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    Put("game/page.cmml",
        {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
         "  <class name=\"Mover\" src=\"Mover.belno\"/>", " </resourcelist>",
         " <resourcelist name=\"gen\">", "  <generator className=\"Mover\" name=\"$m\"/>",
         " </resourcelist>", "</resourcelist>"});
    // Says when it starts playing; a square moves and a tone sounds, so every output has
    // something to hold.
    Put("game/Mover.belno",
        {"extends Char;", "function draw() { fillRect(x, 20, x + 40, 60, x * 2000 + 255); }",
         "x = 10;", "print(\"playing\");", "while (1) { update(); x += 1; }"});
    fs::create_directories(root.Posix("work"));
  }
  // Headless play started in `dir`.
  Run PlayIn(const std::string& dir, const std::string& args) {
    return BelnoWithEnv("-C " + dir, "--headless --root " + root.Posix() + " " + args);
  }
  static std::string Head(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
  }
  static std::vector<std::string> PartFiles(const std::string& dir) {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.path().extension() == ".part") left.push_back(e.path().string());
    return left;
  }
};

TEST_F(Outputs, RelativePathsAreTakenFromTheDirectoryThePlayerStartedIn) {
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.option);
    Run r = PlayIn(root.Posix("work"), "--frames 60 " + std::string(o.option) + " out-" + o.file +
                                           " ../game/page.cmml");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Head(root.Posix("work/out-") + o.file, std::strlen(o.magic)), o.magic);
    EXPECT_FALSE(fs::exists(root.Posix("game/out-") + o.file)) << "written beside the page";
  }
  // A name that is also one of the game's files is the one in the current directory: the
  // game's class source is never replaced by a picture.
  const std::string source = root.Get("game/Mover.belno");
  Run r = PlayIn(root.Posix(), "--frames 60 --gif Mover.belno game/page.cmml");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(root.Get("game/Mover.belno"), source);
  EXPECT_EQ(Head(root.Posix("Mover.belno"), 6), "GIF89a");
}

TEST_F(Outputs, AFileThatCannotBeWrittenFailsBeforeAnythingPlays) {
  fs::create_directories(root.Posix("work/adir"));
  struct Case {
    std::string path;   // relative to work/
    int status;
    std::string said;   // besides the option's own words
  };
  const Case cases[] = {
      {"missing/out", 1, "missing/out: No such file or directory"},
      {"adir", 1, "adir: Is a directory"},
      {"../game/page.cmml", 64, "would overwrite the page"},
  };
  for (const Output& o : kOutputs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(o.option) + " " + c.path);
      Run r = PlayIn(root.Posix("work"),
                     "--frames 30 " + std::string(o.option) + " " + c.path + " ../game/page.cmml");
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_EQ(r.out, "") << "the game played";
      EXPECT_TRUE(Has(r.err, c.said)) << r.err;
      if (c.status == 1) {
        EXPECT_TRUE(Has(r.err, std::string("cannot write ") + o.what)) << r.err;
      }
    }
  }
  EXPECT_TRUE(PartFiles(root.Posix()).empty());
  // Two options naming one file would leave only one of them.
  Run r = PlayIn(root.Posix("work"), "--frames 30 --gif same --screenshot ./same ../game/page.cmml");
  EXPECT_EQ(r.status, 64) << r.err;
  EXPECT_TRUE(Has(r.err, "--gif and --screenshot name the same file")) << r.err;
}

// A small file system of its own (root only), filled to the last block.
class FullDisk : public Outputs {
 protected:
  void SetUp() override {
    Outputs::SetUp();
    disk_ = root.Posix("disk");
    fs::create_directories(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
  }
  // Fills what is left with one file.
  void Fill() {
    std::ofstream filler(disk_ + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  std::string disk_;
  bool mounted_ = false;
};

TEST_F(FullDisk, TheOldFilesStayAndEachFailureNamesItsFileAndWhy) {
  std::string args = "--frames 120";
  for (const Output& o : kOutputs) {
    root.Put(std::string("disk/") + o.file, "OLD");
    args += std::string(" ") + o.option + " " + disk_ + "/" + o.file;
  }
  Fill();
  Run r = PlayIn(root.Posix("work"), args + " ../game/page.cmml");
  EXPECT_EQ(r.status, 1) << r.err;
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.option);
    EXPECT_EQ(root.Get(std::string("disk/") + o.file), "OLD");
    EXPECT_TRUE(Has(r.err, std::string("cannot write ") + o.what + " " + disk_ + "/" + o.file +
                               ": " + std::strerror(ENOSPC)))
        << r.err;
  }
  EXPECT_TRUE(PartFiles(disk_).empty());
}

// `belno new` in a child whose files may not grow past 600 bytes: the README (the fourth
// file) cannot be written.
TEST(NewProjectFailure, AFailureHalfWayLeavesNothingBehind) {
  testing::TempDir base;
  const std::string dir = base.Posix("made/for/game");
  const std::string err = base.Posix("stderr.txt");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the child
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    struct rlimit limit{600, 600};
    setrlimit(RLIMIT_FSIZE, &limit);
    execl(BELNO_BINARY, "belno", "new", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string said = base.Get("stderr.txt");
  EXPECT_NE(said.find("cannot write " + dir + "/README.md: " + std::strerror(EFBIG)),
            std::string::npos)
      << said;
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(base.Posix()))
    if (e.path().filename() != "stderr.txt") left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();
  // With room, the same directory is made.
  EXPECT_EQ(testing::RunBelnoSplit("new " + dir).status, 0);
  EXPECT_TRUE(fs::exists(dir + "/README.md"));
}

}  // namespace
}  // namespace belno
