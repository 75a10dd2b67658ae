#include "storage/cookies.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/host_state.h"
#include "host/startup.h"
#include "platform/fs.h"

namespace belno {
namespace {

class CookiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/belno-cookies-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::create_directories(dir_ + "/kernel");
  }
  void TearDown() override {
    LoadCookies("");
    std::filesystem::remove_all(dir_);
  }
  void WriteIni(const std::string& text) {
    std::ofstream(dir_ + "/kernel/cookies.ini", std::ios::binary) << text;
  }
  std::string Ini() { return platform::ToWindowsPath(dir_) + "\\Kernel\\Cookies.ini"; }
  std::string dir_;
};

TEST_F(CookiesTest, LoadsLinesAndReadsNamesIgnoringCase) {
  WriteIni("env:statusBar=0\r\nenv:Volume=80\r\nnot a setting\nenv:volume=10\renv:path=a=b\n");
  LoadCookies(Ini());
  EXPECT_EQ(CookieLines().size(), 5u);
  EXPECT_EQ(GetCookie("statusbar"), "0");
  EXPECT_EQ(GetCookie("STATUSBAR"), "0");
  EXPECT_EQ(GetCookie("volume"), "80");  // the first line of the name
  EXPECT_EQ(GetCookie("path"), "a=b");
  EXPECT_EQ(GetCookie("status"), "");
  EXPECT_EQ(GetCookie("missing"), "");
}

TEST_F(CookiesTest, SetReplacesEveryLineOfTheName) {
  WriteIni("env:volume=80\nenv:other=1\nenv:Volume=10\n");
  LoadCookies(Ini());
  SetCookie("volume", "50");
  SetCookie("volume", "60");
  EXPECT_EQ(CookieLines(), (std::vector<std::string>{"env:other=1", "env:volume=60"}));
  EXPECT_EQ(GetCookie("VOLUME"), "60");
  // Another spelling of the name replaces the same setting.
  SetCookie("VOLUME", "70");
  EXPECT_EQ(GetCookie("volume"), "70");
  EXPECT_EQ(CookieLines().size(), 2u);
  // Names are names, not patterns: nothing else is touched.
  SetCookie("o.her", "2");
  SetCookie("(", "3");
  EXPECT_EQ(GetCookie("other"), "1");
  EXPECT_EQ(GetCookie("o.her"), "2");
  EXPECT_EQ(GetCookie("("), "3");
  // The store is never written back.
  std::string data;
  ASSERT_TRUE(platform::ReadWholeFile(Ini(), data));
  EXPECT_EQ(data, "env:volume=80\nenv:other=1\nenv:Volume=10\n");
}

TEST_F(CookiesTest, MissingFileGivesEmptyStore) {
  WriteIni("env:a=1\n");
  LoadCookies(Ini());
  LoadCookies(platform::ToWindowsPath(dir_) + "\\Kernel\\Missing.ini");
  EXPECT_TRUE(CookieLines().empty());
  EXPECT_EQ(GetCookie("a"), "");
}

// A settings file that is a link leading out of its folder (a kernel folder unpacked from
// a game, say) is not read: the store stays empty, as for a missing file.
TEST_F(CookiesTest, ALinkOutOfTheFolderIsNotRead) {
  std::ofstream(dir_ + "/elsewhere.ini", std::ios::binary) << "env:a=1\n";
  std::filesystem::create_symlink("../elsewhere.ini", dir_ + "/kernel/cookies.ini");
  LoadCookies(Ini());
  EXPECT_TRUE(CookieLines().empty());
}

TEST_F(CookiesTest, StartUpOpensTheStoreAndFindsTheIndexPage) {
  WriteIni("env:statusBar=0\n");
  char* cwd = getcwd(nullptr, 0);
  HostState saved = Host();
  Host().options = Options();
  Host().options.root = dir_;
  InitHost();
  EXPECT_EQ(GetCookie("statusBar"), "0");
  EXPECT_EQ(Host().indexPage, Host().programDir + "\\index.cmml");
  EXPECT_EQ(Host().programDir, platform::ToWindowsPath(std::filesystem::canonical(dir_).string()));
  Host() = saved;
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
}

}  // namespace
}  // namespace belno
