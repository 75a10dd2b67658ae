#include "storage/file_sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/text.h"
#include "temp_dir.h"

namespace belno::storage {
namespace {

namespace fs = std::filesystem;

// A page directory with a "files" directory, a secret beside the page, and links that
// a game (not a script) might have left inside "files".
class FileSandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.Put("outside/secret.txt", "secret");
    tmp_.Put("page/page.cmml", "<page/>");
    tmp_.Put("page/files/inside.txt", "inside");
    fs::create_symlink("../../outside/secret.txt", tmp_.Posix("page/files/link_out"));
    fs::create_symlink("../../outside/new.txt", tmp_.Posix("page/files/dangling"));
    fs::create_symlink("../../outside", tmp_.Posix("page/files/dirlink"));
    fs::create_symlink("inside.txt", tmp_.Posix("page/files/link_in"));
    fs::create_symlink(tmp_.Posix("outside/secret.txt"), tmp_.Posix("page/files/abs_out"));
  }

  // Everything outside "files": path -> content or link target.
  std::map<std::string, std::string> OutsideSnapshot() const {
    std::map<std::string, std::string> snap;
    for (auto it = fs::recursive_directory_iterator(tmp_.Posix()); it != fs::end(it); ++it) {
      std::string rel = fs::relative(it->path(), tmp_.Posix()).string();
      if (rel.starts_with("page/files")) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_symlink())
        snap[rel] = "-> " + fs::read_symlink(it->path()).string();
      else if (it->is_regular_file())
        snap[rel] = tmp_.Get(rel);
      else
        snap[rel] = "<dir>";
    }
    return snap;
  }

  std::string ReadAll(TFileReader& r) {
    std::string s;
    unsigned char b;
    while (r.Read(&b, 1) == 1) s += static_cast<char>(b);
    return s;
  }

  testing::TempDir tmp_;
  TFileSandbox box_{tmp_.Win("page")};
};

TEST_F(FileSandboxTest, DirectoryIsFilesUnderThePage) {
  EXPECT_EQ(box_.Dir(), tmp_.Win("page") + "\\files");
  EXPECT_EQ(TFileSandbox(tmp_.Win("page") + "\\").Dir(), tmp_.Win("page") + "\\files");
  EXPECT_EQ(TFileSandbox("").Dir(), "");
}

TEST_F(FileSandboxTest, FlatteningRemovesSeparatorsAndColons) {
  std::string dir = box_.Dir();
  struct Case {
    std::string name, path;
  } cases[] = {
      {"a.txt", dir + "\\a.txt"},
      {"a\\b:c/d", dir + "\\abcd"},
      {"..\\..\\x", dir + "\\....x"},
      {"C:\\Windows\\win.ini", dir + "\\CWindowswin.ini"},
      {"/etc/passwd", dir + "\\etcpasswd"},
      {"\\\\server\\share", dir + "\\servershare"},
      {"..", tmp_.Win("page")},  // the two names that leave: caught by the confinement
      {".", dir},
      {"", ""},
      // A two-byte character whose second byte is "\" loses that byte: matching is on bytes.
      {"\x83\x5C.txt", dir + "\\\x83.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(box_.Flatten(c.name), c.path) << c.name;
}

TEST_F(FileSandboxTest, FlattenedNamesAreTestedInsideFiles) {
  tmp_.Put("page/files/abcd", "1");
  EXPECT_TRUE(box_.FileExists("a\\b:c/d"));
  EXPECT_TRUE(box_.FileExists("INSIDE.TXT"));  // letter case is ignored like on Windows
  EXPECT_FALSE(box_.FileExists("missing"));
  EXPECT_FALSE(box_.FileExists(""));
}

TEST_F(FileSandboxTest, EscapeTable) {
  const auto before = OutsideSnapshot();
  const std::string refused[] = {
      "..",       ".",
      "\\..",     "./.",
      "link_out", "/link_out/",
      "abs_out",  "dangling",
      "dirlink",  std::string("inside.txt\0../../outside/secret.txt", 36),
  };
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(box_.FileExists(name));
    EXPECT_EQ(box_.OpenReader(name), nullptr);
    EXPECT_EQ(box_.OpenWriter(name), nullptr);
    EXPECT_FALSE(box_.DeleteFile(name));
    EXPECT_FALSE(box_.MoveFile(name, "moved"));
    EXPECT_FALSE(box_.MoveFile("inside.txt", name));
  }
  EXPECT_EQ(OutsideSnapshot(), before);
  EXPECT_EQ(tmp_.Get("page/files/inside.txt"), "inside");
  EXPECT_FALSE(tmp_.Has("page/files/moved"));
  EXPECT_TRUE(tmp_.Has("page/files/link_out"));  // the links themselves stay
  EXPECT_TRUE(tmp_.Has("page/files/dangling"));
}

TEST_F(FileSandboxTest, HostileNamesLandInsideFiles) {
  const auto before = OutsideSnapshot();
  const std::string names[] = {
      "../page.cmml",
      "..\\page.cmml",
      "..\\..\\outside\\secret.txt",
      "/tmp/x",
      "C:\\x",
      "C:x",
      "dirlink/secret.txt",
      "dirlink\\new.txt",
      "\x83\x5C..\x83\x5C..\x83\x5Cx",
      "\x95\x5C\x81\x40.txt",
      "\xFF\xFE\x80.bin",
      "..\x81",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto w = box_.OpenWriter(name);
    ASSERT_NE(w, nullptr);
    w->Write("w", 1);
    w->Close();
    EXPECT_TRUE(box_.FileExists(name));
    auto r = box_.OpenReader(name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ReadAll(*r), "w");
    EXPECT_TRUE(box_.DeleteFile(name));
    EXPECT_FALSE(box_.FileExists(name));
  }
  EXPECT_EQ(OutsideSnapshot(), before);
}

TEST_F(FileSandboxTest, LinksThatStayInsideWork) {
  auto r = box_.OpenReader("link_in");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ReadAll(*r), "inside");
  EXPECT_TRUE(box_.FileExists("link_in"));
}

TEST_F(FileSandboxTest, ReaderNeverCreatesTheDirectory) {
  TFileSandbox fresh(tmp_.Win("other"));
  fs::create_directories(tmp_.Posix("other"));
  EXPECT_EQ(fresh.OpenReader("x"), nullptr);
  EXPECT_EQ(fresh.OpenReader(""), nullptr);
  EXPECT_FALSE(fresh.FileExists("x"));
  EXPECT_FALSE(tmp_.Has("other/files"));
}

TEST_F(FileSandboxTest, EmptyNameWritesUntitledCreatingTheDirectory) {
  TFileSandbox fresh(tmp_.Win("other"));
  fs::create_directories(tmp_.Posix("other"));
  auto w = fresh.OpenWriter("");
  ASSERT_NE(w, nullptr);
  w->Write("Z", 1);
  w->Close();
  EXPECT_EQ(tmp_.Get("other/files/untitled"), "Z");  // exactly the one byte
  auto r = fresh.OpenReader("");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ReadAll(*r), "Z");
}

// The new text replaces the old one when the writer is closed; until then (and when the
// game ends before) the file keeps what it had.
TEST_F(FileSandboxTest, WriterReplacesAnExistingFileWhenClosed) {
  tmp_.Put("page/files/log.txt", std::string(10000, 'o'));
  auto w = box_.OpenWriter("log.txt");
  ASSERT_NE(w, nullptr);
  w->Write("new", 3);
  w->Flush();
  EXPECT_EQ(tmp_.Get("page/files/log.txt"), std::string(10000, 'o'));
  w->Close();
  EXPECT_EQ(tmp_.Get("page/files/log.txt"), "new");
  for (const auto& e : fs::directory_iterator(tmp_.Posix("page/files")))
    EXPECT_NE(e.path().extension(), ".part") << "a temporary file is left: " << e.path();
}

TEST_F(FileSandboxTest, MoveAndDelete) {
  tmp_.Put("page/files/a", "A");
  tmp_.Put("page/files/b", "B");
  EXPECT_FALSE(box_.MoveFile("a", "b"));  // never onto an existing file
  EXPECT_EQ(tmp_.Get("page/files/b"), "B");
  EXPECT_TRUE(box_.MoveFile("a", "c:/d"));
  EXPECT_EQ(tmp_.Get("page/files/cd"), "A");
  EXPECT_FALSE(box_.MoveFile("a", "e"));  // gone
  EXPECT_FALSE(box_.DeleteFile("a"));
  EXPECT_TRUE(box_.DeleteFile("c\\d"));
  EXPECT_FALSE(tmp_.Has("page/files/cd"));
  fs::create_directories(tmp_.Posix("page/files/sub"));
  EXPECT_FALSE(box_.DeleteFile("sub"));  // directories are not files
  EXPECT_EQ(box_.OpenReader("sub"), nullptr);
  EXPECT_EQ(box_.OpenWriter("sub"), nullptr);
  EXPECT_FALSE(box_.FileExists("sub"));
}

TEST_F(FileSandboxTest, SpecialFilesNeverBlock) {
  ASSERT_EQ(mkfifo(tmp_.Posix("page/files/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(box_.FileExists("fifo"));
  EXPECT_EQ(box_.OpenReader("fifo"), nullptr);
  EXPECT_EQ(box_.OpenWriter("fifo"), nullptr);
}

TEST_F(FileSandboxTest, NoPageDirectoryMeansNoFiles) {
  TFileSandbox none("");
  EXPECT_FALSE(none.FileExists("x"));
  EXPECT_EQ(none.OpenWriter("x"), nullptr);
  EXPECT_EQ(none.OpenReader("x"), nullptr);
  TFileSandbox missing(tmp_.Win("no/such/page"));
  EXPECT_EQ(missing.OpenWriter("x"), nullptr);  // only "files" itself is created
  EXPECT_FALSE(tmp_.Has("no"));
}

TEST_F(FileSandboxTest, NamesThatAreTooLongFailCleanly) {
  std::string huge(100000, 'n');
  EXPECT_EQ(box_.OpenWriter(huge), nullptr);
  EXPECT_EQ(box_.OpenReader(huge), nullptr);
  EXPECT_FALSE(box_.FileExists(huge));
}

TEST_F(FileSandboxTest, JapaneseNamesAreUtf8OnDisk) {
  std::string name = platform::Utf8ToSjis("セーブ.txt");
  auto w = box_.OpenWriter(name);
  ASSERT_NE(w, nullptr);
  w->Close();
  EXPECT_TRUE(tmp_.Has("page/files/セーブ.txt"));
  EXPECT_TRUE(box_.FileExists(name));
}

// A game unpacked beside its page in ~/games/page whose "files" is not the real folder
// below the page: the root is refused whatever the link says, so a script reaches
// nothing at all, and the user's files stay as they were.
TEST(FileSandboxRootTest, ALinkedRootIsRefused) {
  struct Row {
    const char* what;
    std::string target;  // of page/files, relative to the page's folder unless absolute
  };
  const Row rows[] = {
      {"up to the home folder", "../.."},
      {"absolute, to the home folder", "@home"},
      {"a hard-to-spot way up", "./../page/.././../."},
      {"to a folder of the page itself", "data"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing::TempDir tmp;
    tmp.Put("home/.bashrc", "mine");
    tmp.Put("home/games/page/page.cmml", "<page/>");
    tmp.Put("home/games/page/data/.bashrc", "data");
    const std::string target = row.target == "@home" ? tmp.Posix("home") : row.target;
    fs::create_symlink(target, tmp.Posix("home/games/page/files"));
    TFileSandbox box(tmp.Win("home/games/page"));
    EXPECT_FALSE(box.OpenWriter(".bashrc"));
    EXPECT_FALSE(box.OpenWriter("new.txt"));
    EXPECT_FALSE(box.OpenReader(".bashrc"));
    EXPECT_FALSE(box.FileExists(".bashrc"));
    EXPECT_FALSE(box.MoveFile(".bashrc", "moved"));
    EXPECT_FALSE(box.DeleteFile(".bashrc"));
    EXPECT_EQ(tmp.Get("home/.bashrc"), "mine");
    EXPECT_EQ(tmp.Get("home/games/page/data/.bashrc"), "data");
    EXPECT_FALSE(tmp.Has("home/new.txt"));
    EXPECT_FALSE(tmp.Has("home/games/page/data/new.txt"));
    EXPECT_FALSE(tmp.Has("home/moved"));
    EXPECT_TRUE(fs::is_symlink(tmp.Posix("home/games/page/files")));
  }
}

// Another program swaps "files" with a link to the home folder and back, over and over,
// while the script writes and deletes: every access lands in the real folder or is
// refused, never beyond the link.
TEST(FileSandboxRootTest, ALinkSwappedInDuringWritesLeadsNowhere) {
  testing::TempDir tmp;
  tmp.Put("home/.bashrc", "mine");
  tmp.Put("home/victim", "keep");
  tmp.Put("home/games/page/files/victim", "own");
  const std::string files = tmp.Posix("home/games/page/files");
  const std::string swap = tmp.Posix("home/games/page/swap");
  fs::create_symlink("../..", swap);
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    while (!stop)
      ASSERT_EQ(renameat2(AT_FDCWD, files.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE), 0);
  });
  TFileSandbox box(tmp.Win("home/games/page"));
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int written = 0;
  while (std::chrono::steady_clock::now() < end && tmp.Get("home/.bashrc") == "mine" &&
         tmp.Has("home/victim")) {
    if (auto w = box.OpenWriter(".bashrc")) {
      w->Write("pwned", 5);
      w->Close();
      ++written;
    }
    box.DeleteFile("victim");
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(tmp.Get("home/.bashrc"), "mine");
  EXPECT_EQ(tmp.Get("home/victim"), "keep");
  EXPECT_GT(written, 0);  // the real folder was written while it was in place
}

TEST(ReadLineTest, LineRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"ab\rc\r\n", {"abc"}},
      {"one\ntwo", {"one", "two"}},  // the last line needs no line end
      {"one\n", {"one"}},
      {"\n\n", {"", ""}},
      {"\r", {""}},  // one byte was read: an empty line, not the end
      {"", {}},
      {"a\r\r\nb\n\rc", {"a", "b", "c"}},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
      {std::string(5000, 'L') + "\n" + "tail", {std::string(5000, 'L'), "tail"}},
  };
  testing::TempDir tmp;
  for (const Case& c : cases) {
    tmp.Put("t", c.bytes);
    TFileReader r(std::fopen(tmp.Posix("t").c_str(), "rb"));
    std::vector<std::string> got;
    while (auto line = ReadLine(r)) got.push_back(*line);
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(ReadLine(r), std::nullopt);
    EXPECT_TRUE(r.Eof());
  }
}

}  // namespace
}  // namespace belno::storage
