#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "platform/text.h"
#include "support/run_belno.h"

namespace belno::lang {
namespace {

using belno::testing::RunBelno;

class LangCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/belno-lang-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  // Writes `bytes` to a new file and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(LangCommands, TokensPrintsKindTabText) {
  // Sources are Shift-JIS; the listing is UTF-8.
  std::string file = Write("t.belno", platform::Utf8ToSjis("x+=\"表示\"; // 注\n#1.5"));
  auto r = RunBelno("tokens " + file);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "SYMBOL\tx\n"
            "+=\t+=\n"
            "STRING\t\"表示\"\n"
            ";\t;\n"
            "COMM\t// 注\n"
            "NUM\t1.5\n");
}

TEST_F(LangCommands, ParsePrintsTheTree) {
  std::string file = Write("p.belno", "extends A; /* c */ native n;");
  auto r = RunBelno("parse " + file);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Program\n"
            "  Extends\n"
            "    extends\n"
            "    ResourceVal\n"
            "      A\n"
            "      {}\n"
            "    ;\n"
            "  {}\n"
            "    NativeDecl\n"
            "      native\n"
            "      n\n"
            "      ;\n"
            "  {}\n");
  r = RunBelno("parse " + Write("empty.belno", ""));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Program\n  Extends\n  {}\n  {}\n");
}

TEST_F(LangCommands, ParseReportsSyntaxErrors) {
  const std::string bad = Write("bad.belno", "x = 1; function f() {}");
  auto r = RunBelno("parse " + bad);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "belno: 文法エラー:" + bad + "\n" +
                   "belno: " + bad + ":1:8: found \"function\" after \";\" (byte 5)\n" +
                   "belno:   x = 1; function f() {}\n" +
                   "belno:          ^\n" +
                   "belno: hint: the function on line 1 follows statements of the main code; "
                   "declarations (function, constructor, destructor, native) must come before "
                   "the first statement\n");
  std::string deep = "y = " + std::string(10000, '(') + "x" + std::string(10000, ')') + ";";
  r = RunBelno("parse " + Write("deep.belno", deep), false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace belno::lang
