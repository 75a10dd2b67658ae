/*
 * Checks wildcard matching and directory listing for Windows-style paths resolved onto a POSIX
 * disk. Masks are tried from a table, ignoring letter case and counting each Shift-JIS double-byte
 * character as one. SetUp builds a throwaway tree under /tmp, and TearDown deletes it so that
 * tests stay independent. The listing tests check that files are filtered by the mask while
 * subdirectories are listed whatever the mask, and that a missing directory gives empty lists.
 */
#include "storage/directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/fs.h"
#include "platform/text.h"

namespace belno {
namespace {

using Names = std::vector<std::string>;

TEST(Wildcards, MatchIgnoringCase) {
  const std::string kana = platform::Utf8ToSjis("ア");  // 0x83 0x41
  struct Case {
    std::string mask, name;
    bool matches;
  } cases[] = {
      {"*", "anything.txt", true},
      {"*.*", "noext", true},
      {"*.cmml", "Index.CMML", true},
      {"*.cmml", "index.cmml.bak", false},
      {"*.cmml", ".cmml", true},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"", "a", false},
      {"?", kana, true},  // a double-byte character is one character
      {"??", kana, false},
      {kana + "*", kana + "x", true},
      {platform::Utf8ToSjis("ヂ*"), kana + "x", false},
  };
  for (const Case& c : cases) {
    // Labels each failure with its mask and name, since one test runs the whole table.
    SCOPED_TRACE(c.mask + " / " + c.name);
    EXPECT_EQ(MatchesWildcard(c.mask, c.name), c.matches);
  }
}

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/belno-dir-XXXXXX";
    dir_ = mkdtemp(tmpl);
    for (const char* d : {"Kernel/Modules/Sound", "Kernel/Modules/abc", "Kernel/Modules/Zed"})
      std::filesystem::create_directories(dir_ + "/" + d);
    for (const char* f : {"Kernel/Modules/readme.TXT", "Kernel/Modules/B.cmml",
                          "Kernel/Modules/a.cmml", "Kernel/Modules/c.CMML"})
      std::ofstream(dir_ + "/" + f) << "x";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(DirectoryTest, ListsFilesAndSubdirectories) {
  // The pattern's directory is written in other case than on disk.
  TDirectory all(platform::ToWindowsPath(dir_) + "\\kernel\\MODULES\\*");
  // The order ignores case: "a" < "B" < "c" < "readme", although byte order would put "B" first.
  EXPECT_EQ(all.Files(), (Names{"a.cmml", "B.cmml", "c.CMML", "readme.TXT"}));
  // Byte order would give "Sound", "Zed", "abc"; the expected order ignores case.
  EXPECT_EQ(all.Directories(), (Names{"abc", "Sound", "Zed"}));

  TDirectory pages(platform::ToWindowsPath(dir_) + "\\Kernel\\Modules\\*.cmml");
  EXPECT_EQ(pages.Files(), (Names{"a.cmml", "B.cmml", "c.CMML"}));
  EXPECT_EQ(pages.Directories(), (Names{"abc", "Sound", "Zed"}));  // whatever the pattern
}

TEST_F(DirectoryTest, MissingDirectoryGivesEmptyLists) {
  TDirectory none(platform::ToWindowsPath(dir_) + "\\NoSuchDir\\*");
  EXPECT_TRUE(none.Files().empty());
  EXPECT_TRUE(none.Directories().empty());
}

}  // namespace
}  // namespace belno
