/*
 * Checks the file layer that lets backslash paths with loose letter case work on a POSIX disk. It
 * covers mapping to real paths, existence tests, whole-file reads and writes, renames, directory
 * listing of names converted by Utf8ToSjis, and opening confined to a directory. The fixture
 * builds a temporary tree whose real spellings, kernel/images and Usr/Game, differ in case from
 * what the tests ask for, and removes the tree afterwards.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/text.h"

namespace belno::platform {
namespace {

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/belno-fs-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::create_directories(dir_ + "/kernel/images");
    std::ofstream(dir_ + "/kernel/images/404.bmp") << "BM";
    std::filesystem::create_directories(dir_ + "/Usr/Game");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Builds the backslash form of a path under the temporary tree.
  std::string Win(const std::string& rel) { return ToWindowsPath(dir_ + "/" + rel); }
  std::string dir_;
};

// Each existing component is matched against the disk ignoring case and replaced by its real
// spelling.
TEST_F(FsTest, MapsBackslashesAndResolvesLetterCase) {
  EXPECT_EQ(ToPosixPath("\\home\\u\\a.cmml"), "/home/u/a.cmml");
  EXPECT_EQ(ToPosixPath(Win("Kernel\\Images\\404.BMP")), dir_ + "/kernel/images/404.bmp");
  EXPECT_TRUE(FileExists(Win("KERNEL\\images\\404.bmp")));
  EXPECT_TRUE(DirectoryExists(Win("usr\\game")));
  EXPECT_FALSE(FileExists(Win("usr\\game")));
  // A missing component keeps its spelling, so new files land where asked.
  EXPECT_EQ(ToPosixPath(Win("usr\\game\\New.txt")), dir_ + "/Usr/Game/New.txt");
}

// A path that exists as written is taken as it is, with its separators tidied.
TEST_F(FsTest, AnExactPathKeepsItsSpellingWithOneSeparatorEach) {
  // Doubled and trailing separators collapse to one. A . component stays as written because the
  // path exists that way.
  EXPECT_EQ(ToPosixPath(Win("kernel\\\\images\\404.bmp\\")), dir_ + "/kernel/images/404.bmp");
  EXPECT_EQ(ToPosixPath(Win("Usr/Game/")), dir_ + "/Usr/Game");
  EXPECT_EQ(ToPosixPath(Win("kernel\\.\\images")), dir_ + "/kernel/./images");
}

// Whole files of every size, and files whose size stat does not know (/proc).
TEST_F(FsTest, ReadsWholeFilesOfAnySize) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{65536}, size_t{200001}}) {
    std::string text(size, 'a');
    // Uses a repeating a to z pattern rather than one letter, so bytes read out of place would be
    // noticed.
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::string f = Win("usr\\game\\big.bin");
    ASSERT_TRUE(WriteWholeFile(f, text));
    // data starts non-empty to check that a read replaces the string rather than appending to it.
    std::string data = "old";
    ASSERT_TRUE(ReadWholeFile(f, data)) << size;
    EXPECT_EQ(data, text) << size;
  }
  std::string status;
  // stat reports no real size for /proc files, so the read must continue until end of file.
  ASSERT_TRUE(ReadWholeFile(ToWindowsPath("/proc/self/status"), status));
  EXPECT_NE(status.find("Name:"), std::string::npos);
  // A failed read, on a directory or an empty path, leaves the output string as it was.
  std::string untouched = "kept";
  EXPECT_FALSE(ReadWholeFile(Win("usr\\game"), untouched));  // a directory
  EXPECT_FALSE(ReadWholeFile("", untouched));
  EXPECT_EQ(untouched, "kept");
}

TEST_F(FsTest, ReadWriteRenameRemove) {
  std::string f = Win("usr\\game\\a.txt");
  // The embedded NUL checks that writes and reads use the length rather than stopping at a C
  // string end.
  ASSERT_TRUE(WriteWholeFile(f, std::string("x\0y", 3)));
  std::string data;
  ASSERT_TRUE(ReadWholeFile(Win("USR\\GAME\\A.TXT"), data));
  EXPECT_EQ(data, std::string("x\0y", 3));
  EXPECT_EQ(FileSize(f), 3);
  EXPECT_TRUE(FileModificationTime(f).has_value());
  EXPECT_TRUE(RenameFile(f, Win("usr\\game\\b.txt")));
  EXPECT_FALSE(FileExists(f));
  EXPECT_TRUE(RemoveFile(Win("usr\\game\\b.txt")));
  EXPECT_FALSE(ReadWholeFile(Win("usr\\game\\b.txt"), data));
  EXPECT_EQ(OpenFile(Win("usr\\game"), "rb"), nullptr);  // a directory is not a file
  EXPECT_EQ(OpenFile("", "rb"), nullptr);
}

TEST_F(FsTest, JapaneseFileNamesAreUtf8OnDisk) {
  std::string name = Utf8ToSjis("ゲーム.txt");
  ASSERT_TRUE(WriteWholeFile(Win("Usr") + "\\" + name, "z"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/Usr/ゲーム.txt"));
  bool listed = false;
  for (const DirEntry& e : ListDirectory(Win("Usr"))) listed |= e.name == name && !e.isDirectory;
  EXPECT_TRUE(listed);
}

// OpenFileInside and LiesInside refuse any path that resolves outside box, whether through .., a
// linked directory or a linked file. Paths below box are allowed at any depth, and letter case is
// resolved as elsewhere.
TEST_F(FsTest, ConfinedOpeningNeverLeavesTheDirectory) {
  std::filesystem::create_directories(dir_ + "/box/sub");
  std::ofstream(dir_ + "/secret") << "s";
  std::filesystem::create_directory_symlink(dir_, dir_ + "/box/up");
  std::filesystem::create_symlink(dir_ + "/secret", dir_ + "/box/sub/s");
  std::string box = Win("box");

  FILE* f = OpenFileInside(Win("box\\SUB\\new.txt"), box, "wb");  // below, any depth
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/box/sub/new.txt"));
  EXPECT_TRUE(LiesInside(Win("box\\sub\\new.txt"), box));

  // Through a linked directory or a linked file, to the outside: refused.
  EXPECT_EQ(OpenFileInside(Win("box\\up\\made.txt"), box, "wb"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/made.txt"));
  EXPECT_EQ(OpenFileInside(Win("box\\up\\secret"), box, "rb"), nullptr);
  EXPECT_EQ(OpenFileInside(Win("box\\sub\\s"), box, "rb"), nullptr);
  EXPECT_EQ(OpenFileInside(Win("box\\sub\\s"), box, "wb"), nullptr);
  EXPECT_FALSE(LiesInside(Win("box\\sub\\s"), box));
  EXPECT_FALSE(LiesInside(box, box));  // the directory itself is not inside
  EXPECT_EQ(OpenFileInside(Win("box\\..\\secret"), box, "rb"), nullptr);
  EXPECT_EQ(OpenFileInside(Win("box\\sub\\missing"), box, "rb"), nullptr);
  EXPECT_EQ(OpenFileInside(Win("box\\sub\\new.txt"), box, "ab"), nullptr);  // only r and w

  // The outside file still holds its original content after all the refused opens.
  std::ifstream in(dir_ + "/secret");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "s");
}

// ExecutableDir is in backslash form starting at the root, has no trailing separator, and names an
// existing directory.
TEST_F(FsTest, ExecutableDirIsAbsoluteWindowsStyle) {
  std::string d = ExecutableDir();
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0], '\\');
  EXPECT_NE(d.back(), '\\');
  EXPECT_TRUE(DirectoryExists(d));
}

}  // namespace
}  // namespace belno::platform
