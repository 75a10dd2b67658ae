/*
 * Runs the belno command on temporary source files and checks what its tokens and parse
 * subcommands print, including how syntax errors are reported. The fixture makes a fresh directory
 * for each test. Write puts files there and records them, so TearDown can remove them before
 * removing the directory.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/text.h"
#include "support/run_belno.h"

namespace belno::lang {
namespace {

using belno::testing::RunBelno;

class LangCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/belno-lang-XXXXXX";
    // mkdtemp fills in the XXXXXX of tmpl in place, so dir_ takes the name it actually created.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // rmdir only removes an empty directory, so every written file must be unlinked first.
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  // Writes `bytes` to a new file and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    // The stream is binary so the bytes land as given, such as Shift-JIS text.
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

// Each token prints as kind, tab, text. Operators and punctuation use their own text as their
// kind, as with "+=".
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
  // Each node is indented two spaces under its parent, and each "{}" line is one repetition group.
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
  // An empty file still parses. It gives a Program with an empty Extends and two empty "{}" lists.
  r = RunBelno("parse " + Write("empty.belno", ""));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Program\n  Extends\n  {}\n  {}\n");
}

TEST_F(LangCommands, ParseReportsSyntaxErrors) {
  const std::string bad = Write("bad.belno", "x = 1; function f() {}");
  auto r = RunBelno("parse " + bad);
  EXPECT_EQ(r.status, 1);
  // "byte 5" is the zero-based start of ";", the last token consumed. ":1:8" is the one-based
  // column of "function", index 7. The caret line is "belno:   " plus 7 spaces, which puts the
  // caret under the "f".
  EXPECT_EQ(r.out, "belno: 文法エラー:" + bad + "\n" +
                   "belno: " + bad + ":1:8: found \"function\" after \";\" (byte 5)\n" +
                   "belno:   x = 1; function f() {}\n" +
                   "belno:          ^\n" +
                   "belno: hint: the function on line 1 follows statements of the main code; "
                   "declarations (function, constructor, destructor, native) must come before "
                   "the first statement\n");
  std::string deep = "y = " + std::string(10000, '(') + "x" + std::string(10000, ')') + ";";
  // For a source nested 10000 deep, with RunBelno's second argument false, the expected result is
  // status 1 and an empty out.
  r = RunBelno("parse " + Write("deep.belno", deep), false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}


// A report on a source too deep, too long or on one line of megabytes says why and shows
// only the neighbourhood of the place: every line of it stays short.
TEST_F(LangCommands, SyntaxReportsOnHugeSourcesStayShortAndSayWhy) {
  auto repeat = [](const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  struct Case {
    const char* name;
    std::string source;
    std::string shown;  // a line of the report, whole
    const char* hint;   // the start of the hint line; "" for none
  } cases[] = {
      {"deep", "x = " + std::string(2000, '(') + "1" + std::string(2000, ')') + ";",
       "belno:   ..." + std::string(120, '(') + "...", "belno: hint: the text nests too deeply"},
      {"long_sum", "x = 1" + repeat("+1", 130000) + ";",
       "belno:   ..." + repeat("+1", 60) + "...",
       "belno: hint: a list (the statements of a block or of the main code, the arguments of a "
       "call, the terms of an expression) holds at most 123456 items"},
      {"long_line", "x = 1;" + std::string(5000, ' ') + "y = = 2;" + std::string(5000, ' '),
       "belno:   ..." + std::string(56, ' ') + "y = = 2;" + std::string(56, ' ') + "...\n" +
           "belno:   " + std::string(63, ' ') + "^",
       ""},
      {"long_token", "x = \"" + std::string(5000, 'a') + "\" y;",
       "found \"y\" after \"\"" + std::string(59, 'a') + "...\"", ""},
  };
  for (const Case& c : cases) {
    auto r = RunBelno(std::string("parse ") + Write(std::string(c.name) + ".belno", c.source));
    EXPECT_EQ(r.status, 1) << c.name;
    size_t longest = 0;
    // The last line counts even without a final newline, because nl then falls back to the size of
    // out.
    for (size_t from = 0; from < r.out.size();) {
      size_t nl = r.out.find('\n', from);
      if (nl == std::string::npos) nl = r.out.size();
      longest = std::max(longest, nl - from);
      from = nl + 1;
    }
    EXPECT_LT(longest, 300u) << c.name << ": " << r.out.substr(0, 400);
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.name << "\n" << r.out;
    // A case with a hint must show its opening words; a case with an empty hint must show no
    // "hint:" at all.
    if (*c.hint) EXPECT_NE(r.out.find(c.hint), std::string::npos) << c.name << "\n" << r.out;
    if (!*c.hint) EXPECT_EQ(r.out.find("hint:"), std::string::npos) << c.name << "\n" << r.out;
  }
}

}  // namespace
}  // namespace belno::lang
