// Files written whole or not at all: the target changes only when every byte got there.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace belno::platform {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/belno-atomic-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names in the folder, the temporary files among them.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  std::string dir_;
};

TEST_F(AtomicFileTest, TheTargetChangesOnlyWhenCommitted) {
  std::ofstream(Path("a.txt")) << "old";
  chmod(Path("a.txt").c_str(), 0640);
  TAtomicFile f;
  std::string error;
  ASSERT_TRUE(f.Open(Path("a.txt"), error)) << error;
  ASSERT_TRUE(f.Write("new text", 8));
  EXPECT_EQ(Get(Path("a.txt")), "old");
  EXPECT_EQ(Entries(), 2u);
  ASSERT_TRUE(f.Commit(error)) << error;
  EXPECT_EQ(Get(Path("a.txt")), "new text");
  EXPECT_EQ(Entries(), 1u);
  struct stat st;
  ASSERT_EQ(stat(Path("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";

  // Dropped without a commit: the old file stays, the temporary one goes.
  {
    TAtomicFile dropped;
    ASSERT_TRUE(dropped.Open(Path("a.txt"), error));
    dropped.Write("half", 4);
  }
  EXPECT_EQ(Get(Path("a.txt")), "new text");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, ALinkKeepsPointingAtTheNewFile) {
  std::ofstream(Path("real.txt")) << "old";
  fs::create_symlink("real.txt", Path("link.txt"));
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(Path("link.txt"), "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
  EXPECT_EQ(Get(Path("real.txt")), "new");
}

TEST_F(AtomicFileTest, WhatCannotBeWrittenIsRefusedAtOnce) {
  fs::create_directories(Path("sub"));
  const std::string longName(250, 'n');  // the temporary name must still fit
  struct Case {
    std::string path;
    bool ok;
    std::string said;
  } cases[] = {
      {Path("sub"), false, Path("sub") + ": " + std::strerror(EISDIR)},
      {Path("no/such/x"), false, Path("no/such/x") + ": " + std::strerror(ENOENT)},
      {"/dev/null", false, "/dev/null: not a regular file"},
      {Path(longName), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(CheckWritable(c.path, error), c.ok);
    EXPECT_EQ(error, c.said);
  }
  EXPECT_EQ(Entries(), 1u) << "a check leaves nothing behind";
}

// A child whose files may not grow past 1000 bytes: the failing write is reported with
// the system's reason and the old file stays.
TEST_F(AtomicFileTest, AWriteThatFailsLeavesTheOldFile) {
  std::ofstream(Path("keep.bin")) << "old";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool ok = WriteFileAtomically(Path("keep.bin"), std::string(5000, 'x'), error);
    const bool said = error == Path("keep.bin") + ": " + std::strerror(EFBIG);
    _exit(!ok && said ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Get(Path("keep.bin")), "old");
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
}  // namespace belno::platform
