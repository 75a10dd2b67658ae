// Class files across runs of the player: the first start compiles the kernel and saves
// every class in Temp, later starts read them back (the files are not written again),
// and a touched source or a damaged class file costs only that class a compilation.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/run_belno.h"

namespace belno {
namespace {

namespace fs = std::filesystem;
using testing::RunBelnoSplit;

const fs::path kKernel = fs::path(BELNO_BINARY).parent_path() / "kernel";

class ClassFilesOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/belno-classfiles-XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::copy(kKernel, dir_ / "kernel", fs::copy_options::recursive);
    std::ofstream(dir_ / "hello.belno", std::ios::binary) << "extends Object;\nprint(\"hello\");\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  testing::SplitResult Start() {
    return RunBelnoSplit("--root '" + dir_.string() + "' --console script '" +
                         (dir_ / "hello.belno").string() + "'");
  }

  // Every class file in Temp with its modification time in nanoseconds.
  std::map<std::string, int64_t> ClassFiles() const {
    std::map<std::string, int64_t> files;
    if (!fs::exists(dir_ / "Temp")) return files;
    for (const auto& e : fs::directory_iterator(dir_ / "Temp")) {
      struct stat st;
      if (stat(e.path().c_str(), &st) != 0) continue;
      files[e.path().filename().string()] =
          int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return files;
  }

  fs::path dir_;
};

TEST_F(ClassFilesOnDisk, LaterStartsReadTheKernelFromItsClassFiles) {
  auto first = Start();
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "hello\n");
  const std::map<std::string, int64_t> written = ClassFiles();
  EXPECT_GT(written.size(), 30u);
  EXPECT_TRUE(written.count("c116_kernellangObjectbelno"));
  EXPECT_TRUE(written.count("c116_hellobelno"));

  auto second = Start();
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "hello\n");
  EXPECT_EQ(second.err.find("not a valid Class File"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("Compiling kernel/lang/Object.belno\n"), std::string::npos);
  EXPECT_EQ(ClassFiles(), written) << "every class was read, none written again";

  // A touched source: only its class is compiled and saved again.
  const fs::path sprite = dir_ / "kernel" / "scr" / "Sprite.belno";
  fs::last_write_time(sprite, fs::last_write_time(sprite) + std::chrono::seconds(10));
  auto third = Start();
  ASSERT_EQ(third.status, 0) << third.err;
  std::map<std::string, int64_t> now = ClassFiles();
  EXPECT_NE(now["c116_kernelscrSpritebelno"], written.at("c116_kernelscrSpritebelno"));
  EXPECT_EQ(now["c116_kernellangObjectbelno"], written.at("c116_kernellangObjectbelno"));

  // A damaged class file: said so, compiled from the source, saved afresh.
  const fs::path object = dir_ / "Temp" / "c116_kernellangObjectbelno";
  {
    std::fstream f(object, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(40);
    f.put('\x7f');
  }
  auto fourth = Start();
  ASSERT_EQ(fourth.status, 0) << fourth.err;
  EXPECT_EQ(fourth.out, "hello\n");
  EXPECT_NE(fourth.err.find("Compiling kernel/lang/Object.belno\nnot a valid Class File\n"),
            std::string::npos)
      << fourth.err;
  auto fifth = Start();
  EXPECT_EQ(fifth.out, "hello\n");
  EXPECT_EQ(fifth.err.find("not a valid Class File"), std::string::npos) << fifth.err;
}

}  // namespace
}  // namespace belno
