/*
 * Checks the path helpers of base/paths.h, first against tables of backslash-separated paths and
 * then against a real scratch program directory on disk. The tables include Shift JIS names whose
 * second byte is a backslash or an ASCII letter. Each table row feeds one input through several
 * functions and compares every result. SCOPED_TRACE converts the Shift JIS path back to UTF-8, so
 * a failing row prints readably. The ProgramDirTest fixture makes a directory with mixed-case
 * names, points Host().programDir at it and restores the old value afterwards, so resolution,
 * relative paths and temporary-file names are tested relative to it.
 */
#include "base/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "base/host_state.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace belno {
namespace {

using platform::Utf8ToSjis;

// "表" and "ソ" end in the byte "\" (0x5C); "ア" (0x83 0x41) and "ヂ" (0x83 0x61)
// differ only in a second byte that looks like a letter.
const std::string kHyo = Utf8ToSjis("表");
// The first character of this name ends in the backslash byte and is followed by more characters,
// so the byte sits inside a path component and not only at its end.
const std::string kSoft = Utf8ToSjis("ソフト");
// A comparison that folded letter case byte by byte would find these two names equal; the
// Comparisons rows expect them to differ.
const std::string kA = Utf8ToSjis("ア");
const std::string kDi = Utf8ToSjis("ヂ");

// The rows fix the edge cases. StripTrailingBackslash drops only one separator ("a\\\\" gives
// "a\\"). A drive root strips to "C:" with an empty parent. BaseName drops only the last extension
// ("page.old.cmml" gives "page.old") and is empty for a dot-file or a trailing separator. A path
// is absolute with a leading backslash or a letter, a colon and a backslash, so "1:\x" and "C:x"
// are not. "/" is not treated as a separator by these helpers.
TEST(Paths, SingleArgumentOperations) {
  struct Case {
    std::string path, stripped, parent, base;
    bool absolute;
  } cases[] = {
      {"C:\\a\\b", "C:\\a\\b", "C:\\a", "b", true},
      {"C:\\a\\", "C:\\a", "C:", "", true},
      {"C:\\a", "C:\\a", "C:", "a", true},
      {"C:", "C:", "", "C:", false},
      {"C:\\", "C:", "", "", true},
      {"c:\\x.txt", "c:\\x.txt", "c:", "x", true},
      {"a", "a", "", "a", false},
      {"", "", "", "", false},
      {"a\\\\", "a\\", "a", "", false},
      {"\\home\\u\\g", "\\home\\u\\g", "\\home\\u", "g", true},
      {"\\home", "\\home", "", "home", true},
      {"\\", "", "", "", true},
      {"C:x", "C:x", "", "C:x", false},
      {"1:\\x", "1:\\x", "1:", "x", false},
      {"a/b\\c", "a/b\\c", "a/b", "c", false},
      {"C:\\p\\page.old.cmml", "C:\\p\\page.old.cmml", "C:\\p", "page.old", true},
      {"C:\\p.d\\file", "C:\\p.d\\file", "C:\\p.d", "file", true},
      {"C:\\p\\.hidden", "C:\\p\\.hidden", "C:\\p", "", true},
      // A "\" that is the second byte of a character is not a separator.
      {"C:\\" + kHyo, "C:\\" + kHyo, "C:", kHyo, true},
      {"C:\\x\\" + kSoft, "C:\\x\\" + kSoft, "C:\\x", kSoft, true},
      {"C:\\" + kSoft + "\\a.cmml", "C:\\" + kSoft + "\\a.cmml", "C:\\" + kSoft, "a", true},
      {"C:\\" + kHyo + "\\", "C:\\" + kHyo, "C:", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::SjisToUtf8(c.path));
    EXPECT_EQ(StripTrailingBackslash(c.path), c.stripped);
    EXPECT_EQ(ParentDir(c.path), c.parent);
    EXPECT_EQ(BaseName(c.path), c.base);
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute);
  }
}

// Each row checks IsInsideDir, SamePath and StartsWithText for one pair. ASCII letter case is
// ignored. Being inside needs a separator boundary, so C:\abc starts with C:\ab but is not inside
// it. A trailing backslash does not matter to SamePath. An empty b is a prefix of everything but
// contains nothing, and two empty paths count as the same.
TEST(Paths, Comparisons) {
  struct Case {
    std::string a, b;
    bool inside, same, startsWith;
  } cases[] = {
      {"C:\\AB\\c", "c:\\ab", true, false, true},
      {"C:\\abc", "C:\\ab", false, false, true},
      {"C:\\ab\\", "c:\\AB", true, true, true},
      {"C:\\ab", "C:\\ab\\c", false, false, false},
      {"C:\\ab", "D:\\ab", false, false, false},
      {"\\home\\u\\x", "\\", true, false, true},
      {"C:\\x", "", false, false, true},
      {"", "", false, true, true},
      {"C:\\" + kA, "C:\\" + kDi, false, false, false},
      {"C:\\" + kA + "\\x", "c:\\" + kA, true, false, true},
      {"C:\\" + kHyo + "x", "C:\\" + kHyo, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::SjisToUtf8(c.a) + " | " + platform::SjisToUtf8(c.b));
    EXPECT_EQ(IsInsideDir(c.a, c.b), c.inside);
    EXPECT_EQ(SamePath(c.a, c.b), c.same);
    EXPECT_EQ(StartsWithText(c.a, c.b), c.startsWith);
  }
}

// Relative parts are appended after a backslash, "/" becomes "\", and "." and ".." are folded. A
// path with a drive or a leading slash of either kind is returned as is. An empty path or base
// gives empty. Going above the root drops the drive, so three levels up from C:\a\b gives "\x". A
// trailing separator is removed, but a doubled one inside is kept.
TEST(Paths, ResolvePath) {
  struct Case {
    std::string path, base, resolved;
  } cases[] = {
      {"..\\x", "C:\\a\\b", "C:\\a\\x"},
      {".\\y.cmml", "C:\\a\\", "C:\\a\\y.cmml"},
      {"a/b", "C:\\x", "C:\\x\\a\\b"},  // "/" as scripts written on POSIX systems use it
      {"../other/b.cmml", "\\tmp\\game", "\\tmp\\other\\b.cmml"},
      {"/tmp/other/b.cmml", "\\tmp\\game", "\\tmp\\other\\b.cmml"},
      {"", "C:\\x", ""},
      {"x", "", ""},
      {"D:\\abs", "C:\\x", "D:\\abs"},
      {"\\abs", "C:\\x", "\\abs"},
      {"Kernel\\Cookies.ini", "\\opt\\belno", "\\opt\\belno\\Kernel\\Cookies.ini"},
      {"a\\\\b", "C:\\x", "C:\\x\\a\\\\b"},  // not normalised further
      {"a\\", "C:\\x", "C:\\x\\a"},
      {"..\\..\\..\\x", "C:\\a\\b", "\\x"},
      {"Sub\\..\\Other", "C:\\Base", "C:\\Base\\Other"},
      {kSoft + "\\..\\x", "C:\\a", "C:\\a\\x"},
      {"..\\" + kHyo, "C:\\a\\" + kSoft, "C:\\a\\" + kHyo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::SjisToUtf8(c.path) + " against " + platform::SjisToUtf8(c.base));
    EXPECT_EQ(ResolvePath(c.path, c.base), c.resolved);
  }
}

// CommonDir compares component by component, ignoring case. When one path is itself the common
// directory, its own spelling is returned whichever argument it is. Differing drives or an empty
// side give empty.
TEST(Paths, CommonDirAndRelativePath) {
  struct Common {
    std::string a, b, common;
  } commons[] = {
      {"C:\\a\\b\\c", "C:\\a\\d", "C:\\a"},
      {"C:\\a\\b", "c:\\A", "c:\\A"},
      {"c:\\A", "C:\\a\\b", "c:\\A"},
      {"C:\\a", "D:\\a", ""},
      {"", "C:\\a", ""},
      {"C:\\a", "", ""},
      {"C:\\x\\" + kSoft + "\\1", "C:\\x\\" + kSoft + "\\2", "C:\\x\\" + kSoft},
  };
  for (const Common& c : commons) {
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(CommonDir(c.a, c.b), c.common);
  }
  // RelativePath climbs with ".." from base to the common directory and then descends, keeping
  // path's spelling: C:\A\B\c.txt against c:\a\d\e gives ..\..\B\c.txt. Path comes back unchanged
  // when it is relative, when the drives differ, when base is empty, or when the trees share only
  // the root.
  struct Relative {
    std::string path, base, relative;
  } relatives[] = {
      {"C:\\a\\b\\c.txt", "C:\\a", "b\\c.txt"},
      {"C:\\a\\b\\c.txt", "C:\\a\\", "b\\c.txt"},
      {"C:\\a\\b\\c.txt", "C:\\a\\d", "..\\b\\c.txt"},
      {"C:\\A\\B\\c.txt", "c:\\a\\d\\e", "..\\..\\B\\c.txt"},
      {"D:\\x.txt", "C:\\a", "D:\\x.txt"},
      {"C:\\a", "C:\\a", ""},
      {"C:\\a\\", "C:\\a", ""},
      {"", "C:\\a", ""},
      {"rel\\x", "C:\\a", "rel\\x"},
      {"C:\\a\\x", "", "C:\\a\\x"},
      {"\\opt\\g\\x", "\\", "opt\\g\\x"},
      {"\\srv\\g\\p.cmml", "\\home\\u", "\\srv\\g\\p.cmml"},
      {"C:\\" + kSoft + "\\x", "C:\\" + kSoft, "x"},
  };
  for (const Relative& r : relatives) {
    SCOPED_TRACE(r.path + " against " + r.base);
    EXPECT_EQ(RelativePath(r.path, r.base), r.relative);
  }
}

// A program directory with mixed-case names on disk.
class ProgramDirTest : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in tmpl in place, so dir_ gets the created directory. The file is
  // written in mixed case so that lookups in other case exercise the case-insensitive search. The
  // old programDir is saved before being replaced with the internal form, and TearDown puts it
  // back.
  void SetUp() override {
    char tmpl[] = "/tmp/belno-paths-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::create_directories(dir_ + "/Usr/Game");
    std::ofstream(dir_ + "/Usr/Game/Index.CMML") << "<page/>";
    savedProgramDir_ = Host().programDir;
    Host().programDir = platform::ToWindowsPath(dir_);
  }
  void TearDown() override {
    Host().programDir = savedProgramDir_;
    std::filesystem::remove_all(dir_);
  }
  std::string dir_, savedProgramDir_;
};

// The spelling differs from the disk's, yet FileExists finds the file. RelativePath and
// IsInsideDir work on the spelling given, not the disk's.
TEST_F(ProgramDirTest, ResolvedPathsFindFilesWrittenInOtherCase) {
  std::string page = ResolvePath("usr\\GAME\\index.cmml", ProgramDir());
  EXPECT_TRUE(platform::FileExists(page));
  EXPECT_TRUE(platform::FileExists(ResolvePath("..\\game\\INDEX.cmml", ParentDir(page))));
  EXPECT_EQ(RelativePath(page, ProgramDir()), "usr\\GAME\\index.cmml");
  EXPECT_TRUE(IsInsideDir(page, ResolvePath("USR", ProgramDir())));
}

// TempFileName joins the prefix with the path relative to the program directory, with separators
// and dots dropped: Usr\Game\Index.CMML with "i116_" gives i116_UsrGameIndexCMML. The Temp
// directory is created by the first call. Outside the program directory the leading ".." is
// written as "@", so ..\other\p.cmml gives i_@otherpcmml.
TEST_F(ProgramDirTest, TempFileNames) {
  EXPECT_EQ(TempDir(), ProgramDir() + "\\Temp");
  EXPECT_FALSE(platform::DirectoryExists(TempDir()));
  std::string page = ResolvePath("Usr\\Game\\Index.CMML", ProgramDir());
  std::string name = TempFileName(page, "i116_");
  EXPECT_EQ(name, TempDir() + "\\i116_UsrGameIndexCMML");
  EXPECT_TRUE(platform::DirectoryExists(TempDir()));  // made on the way
  EXPECT_EQ(TempFileName(ProgramDir() + "\\kernel\\lang\\Object.belno", "c116_"),
            TempDir() + "\\c116_kernellangObjectbelno");
  // Outside the program directory ".." becomes "@" (or the whole path is used).
  std::string outside = ParentDir(ProgramDir()) + "\\other\\p.cmml";
  EXPECT_EQ(TempFileName(outside, "i_"), TempDir() + "\\i_@otherpcmml");
  // The internal name must map onto the Temp directory under the POSIX scratch path.
  ASSERT_TRUE(platform::WriteWholeFile(name, "cached"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/Temp/i116_UsrGameIndexCMML"));
}

TEST_F(ProgramDirTest, TempFileNamesOfDifferentFilesDiffer) {
  // Names whose bytes would all be dropped ("タイトル", "ゲーム") or that differ only in
  // dropped bytes must not share one cache file.
  const std::string dir = ProgramDir() + "\\Usr\\";
  std::string title = TempFileName(dir + Utf8ToSjis("タイトル.cmml"), "i116_");
  std::string game = TempFileName(dir + Utf8ToSjis("ゲーム.cmml"), "i116_");
  std::string dash = TempFileName(dir + "a-b.cmml", "i116_");
  std::string plain = TempFileName(dir + "ab.cmml", "i116_");
  EXPECT_NE(title, game);
  EXPECT_NE(dash, plain);
  // A plain ASCII name keeps its readable form. Other names must at least begin with the directory
  // part, and repeated calls must agree so that a cached file is found again.
  EXPECT_EQ(plain, TempDir() + "\\i116_Usrabcmml");
  EXPECT_EQ(title.rfind(TempDir() + "\\i116_Usr", 0), 0u) << title;
  EXPECT_EQ(TempFileName(dir + Utf8ToSjis("タイトル.cmml"), "i116_"), title);  // stable
  // A very deep path still gives a name the file system accepts.
  std::string deep = dir;
  // Forty components of about eleven bytes each make a path far past 200 bytes. The name must be
  // shortened, still be writable, and still differ between p.cmml and q.cmml.
  for (int i = 0; i < 40; ++i) deep += "directory" + std::to_string(i) + "\\";
  std::string name = TempFileName(deep + "p.cmml", "i116_");
  EXPECT_LE(BaseName(name).size(), 200u);
  EXPECT_TRUE(platform::WriteWholeFile(name, "x"));
  EXPECT_NE(name, TempFileName(deep + "q.cmml", "i116_"));
}

}  // namespace
}  // namespace belno
