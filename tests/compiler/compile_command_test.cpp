// `belno compile FILE`: the code listing of a class source, through the real executable.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "support/run_belno.h"

namespace belno {
namespace {

// Fixture that gives each test a fresh temporary directory for the source files handed to the
// executable.
class CompileCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/belno_cc_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Binary mode writes exactly the bytes of `text`, with no line-ending conversion. The full path
  // is returned so it can go on the command line.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

// The class compiles against the kernel the player boots: its members and methods come
// after those of the kernel's Object (three members, 67 methods).
TEST_F(CompileCommandTest, PrintsTheListingOfMainCodeAndMethods) {
  auto r = testing::RunBelno("compile " + Write("Counter.belno",
                                                "extends Object;\n"
                                                "function add(n) { var t; t = n + 1; return t; }\n"
                                                "count = add(2);\n"),
                             false);
  EXPECT_EQ(r.status, 0);
  // Member index 3 and method index 67 follow from Object's three members and 67 methods: count is
  // the first member after them and add the first method. Offsets step by instruction size, e.g.
  // Push 2 at 0x10 takes 12 bytes, up to 0x1C. After add's explicit return, PushThis and Ret are
  // still emitted.
  EXPECT_EQ(r.out,
            "main:\n"
            "  00000000:PushThis_SMemberValPtr 3\n"
            "  0000000C:PushThis\n"
            "  00000010:Push 2\n"
            "  0000001C:SCall 1,67\n"
            "  00000028:Subst\n"
            "  0000002C:Pop\n"
            "  00000030:Push 0\n"
            "TNormalFunction add(n) var t:\n"
            "  00000000:LocalValPtr 0\n"
            "  00000008:ArgValPtr_Deref 0\n"
            "  00000014:Push 1\n"
            "  00000020:Add\n"
            "  00000024:Subst\n"
            "  00000028:Pop\n"
            "  0000002C:LocalValPtr_Deref 0\n"
            "  00000038:Ret\n"
            "  0000003C:PushThis\n"
            "  00000040:Ret\n");
}

TEST_F(CompileCommandTest, ErrorsGiveTheirMessageAndWhereTheyAre) {
  const std::string bad = Write("Bad.belno", "x = 1;\ny = nothing();\n");
  auto r = testing::RunBelno("compile " + bad);
  // A failure exits with status 1 and prints four lines, each prefixed "belno: ": the message, the
  // file position, the source line and a caret under the column.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "belno: Bad:メソッドnothingは未定義です\n"
                   "belno: " + bad + ":2:14 (byte 21): at \";\"\n"
                   "belno:   y = nothing();\n"
                   "belno:                ^\n");
  const std::string garbled = Write("Garbled.belno", "x = ;");
  r = testing::RunBelno("compile " + garbled);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "belno: 文法エラー:" + garbled + "\n"
                   "belno: " + garbled + ":1:5: found \";\" after \"=\" (byte 2)\n"
                   "belno:   x = ;\n"
                   "belno:       ^\n");
  const std::string extends = Write("Orphan.belno", "extends Nowhere;\n");
  r = testing::RunBelno("compile " + extends);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "belno: Orphan:Nowhereは未定義です\n"
                   "belno: " + extends + ":1:1 (byte 0): at \"extends\"\n"
                   "belno:   extends Nowhere;\n"
                   "belno:   ^\n");
  // A path that names no file also exits with 1; its output is not checked.
  auto missing = testing::RunBelno("compile " + dir_ + "/none.belno");
  EXPECT_EQ(missing.status, 1) << "a FILE that cannot be used";
}

}  // namespace
}  // namespace belno
