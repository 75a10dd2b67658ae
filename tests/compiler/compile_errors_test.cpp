// Compile errors: every message, with the class name in front and the position of the
// statement being compiled.
#include <gtest/gtest.h>

#include "compiler_fixture.h"
#include "platform/text.h"

namespace belno {
namespace {

using CompileErrors = testing::CompilerTest;

// The byte offset of the n-th ";" (from 1) in `source`.
int32_t Semicolon(const std::string& source, int n) {
  // npos stands for "nothing found yet", so the first search starts at 0 and each later one starts
  // just past the previous hit. For "x = 1;\ny = missing(2);" with n = 2 the first ";" is at 5 and
  // the second at 21.
  size_t at = std::string::npos;
  for (int i = 0; i < n; ++i) at = source.find(';', at == std::string::npos ? 0 : at + 1);
  return static_cast<int32_t>(at);
}

TEST_F(CompileErrors, EveryMessageNamesTheClassAndTheStatement) {
  // Base extends Object and defines the constructor init and the method draw. The cases that say
  // extends Base use it as the target of their super calls.
  Compile("Base", "extends Object;\nconstructor init() { }\nfunction draw() { }\n");
  // Each case gives the message without the "Bad:" prefix and the expected position. That position
  // is the first offset of `at` when it is set, 0 when semicolon is 0, and otherwise the offset of
  // that numbered ";".
  struct Case {
    std::string source;
    std::string message;
    int semicolon;             // which ";" the error is reported at (0: none yet, offset 0)
    const char* at = nullptr;  // or: the first place of this text (a condition's ")")
  } cases[] = {
      {"x = 1;\ny = missing(2);", SJ("メソッドmissingは未定義です"), 2},
      {"function f() { var a; a = 1; a = b.c + nothing(); }", SJ("メソッドnothingは未定義です"), 3},
      {"extends Nowhere;\nx = 1;", "Nowhere" + SJ("は未定義です"), 0},
      {"extends classes.lang.Nowhere;", "classes.lang.Nowhere" + SJ("は未定義です"), 0},
      {"extends usrglobal;", "usrglobal(TResourceList)" + SJ("はクラスではありません"), 0},
      {"extends $score;", "$score(TGlobalValue)" + SJ("はクラスではありません"), 0},
      {"x = new Nowhere();", "Nowhere" + SJ("は定義されていません"), 1},
      {"x = new classes.lang();", "classes.lang(TResourceList)" + SJ("はクラスではありません"), 1},
      {"x = y is Nowhere;", SJ("isの後ろがクラスでありません"), 1},
      {"x = y is usrglobal;", SJ("isの後ろがクラスでありません"), 1},
      {"function f() { }\nf(1) = 2;", SJ("代入式の左辺がメソッド呼び出しです"), 1},
      {"x.f() += 2;", SJ("代入式の左辺がメソッド呼び出しです"), 1},
      {"function f() { }\nx = 1; f()++;", SJ("代入式の左辺がメソッド呼び出しです"), 2},
      {"x = 1; for (a.f() in x) x = 2;", SJ("代入式の左辺がメソッド呼び出しです"), 0, ") x"},
      // A returned expression and a condition are statements of their own.
      {"function f() { x = 1; return nothing(); }", SJ("メソッドnothingは未定義です"), 2},
      {"x = 1;\nif (nothing()) x = 2;", SJ("メソッドnothingは未定義です"), 0, ") x"},
      {"x = 1;\nwhile (nothing()) x = 2;", SJ("メソッドnothingは未定義です"), 0, ") x"},
      {"x = 1;\nfor (nothing(); i < 2; i++) x = 2;", SJ("メソッドnothingは未定義です"), 2},
      {"x = 1;\nfor (i = 0; nothing(); i++) x = 2;", SJ("メソッドnothingは未定義です"), 3},
      {"x = 1;\nfor (i = 0; i < 2; nothing()) x = 2;", SJ("メソッドnothingは未定義です"), 0, ") x"},
      {"x = 1;\nfor (i in nothing()) x = 2;", SJ("メソッドnothingは未定義です"), 0, ") x"},
      {"extends Base;\nsuper.x = 1;",
       "super.x" + SJ(" : super.の後ろにはメソッド呼び出ししか記述できません"), 2},
      {"extends Base;\nx = super.y.z();",
       "super.y" + SJ(" : super.の後ろにはメソッド呼び出ししか記述できません"), 2},
      {"extends Base;\nsuper.nothing();", SJ("メソッドsuper.nothingは未定義です"), 2},
      {"super.draw();", SJ("メソッドsuper.drawは未定義です"), 1},
      {"extends Base;\nsuper.print();", SJ("メソッドsuper.printはNativeのため、呼び出せません"), 2},
      {"x = 2147483648;", "'2147483648' is not a valid integer value", 1},
      {"x = 99999999999999999999;", "'99999999999999999999' is not a valid integer value", 1},
      {"x = 999999999999999999999999999999999999999.0;",
       "'999999999999999999999999999999999999999.0' is not a valid floating point value", 1},
      // Targets that cannot be assigned to.
      {"this = 1;", SJ("thisには代入できません"), 1},
      {"x.this = 1;", SJ("thisには代入できません"), 1},
      {"this++;", SJ("thisには代入できません"), 1},
      {"x = super;", SJ("super : super.の後ろにはメソッド呼び出ししか記述できません"), 1},
  };
  // Every message must carry the "Bad:" prefix, the class name under which Failure compiles the
  // source.
  for (const Case& k : cases) {
    TCompileError e = Failure(k.source);
    EXPECT_EQ(e.Message, "Bad:" + k.message) << k.source;
    // Example: "x = 1; for (a.f() in x) x = 2;" has at ") x". Its first match is the loop header's
    // closing parenthesis at offset 22, not the ")" of a.f() at 16, which is followed by " in".
    const int32_t position = k.at ? static_cast<int32_t>(k.source.find(k.at))
                             : k.semicolon == 0 ? 0
                                                : Semicolon(k.source, k.semicolon);
    EXPECT_EQ(e.Position, position) << k.source;
  }
}

// No source file is attached, so the message is the bare syntax-error text. The position is that
// of the last token consumed: in "x = ;" that is "=" at byte 2.
TEST_F(CompileErrors, ASyntaxErrorIsReportedWhereParsingStopped) {
  struct Case {
    std::string source;
    int32_t position;  // start of the last token the parser consumed
  } cases[] = {
      {"x = ;", 2},      {"x = 1; function f() { }", 5},  // a declaration after a statement
      {"a *= 2;", 0},                                     // a token no rule accepts
      {"a = b = 1;", 4}, {"x = 1 y = 2;", 4},
  };
  for (const Case& k : cases) {
    TCompileError e = Failure(k.source);
    EXPECT_EQ(e.Message, SJ("文法エラー:")) << k.source << " (no source file)";
    EXPECT_EQ(e.Position, k.position) << k.source;
  }
}

// The first compile fails on the undefined g, and CompileClassSource returns true to signal the
// failure. The class is left with no methods, fields or info, so the second source, which defines
// g, compiles and leaves exactly one method.
TEST_F(CompileErrors, AFailedClassIsLeftEmptyAndCanBeCompiledAgain) {
  TRTTI* cls = AddClass("Again");
  TCompileError e;
  EXPECT_TRUE(CompileClassSource(cls, "function f() { }\nx = 1; y = f(); z = g();", false, &e));
  EXPECT_TRUE(cls->CompileFailed);
  EXPECT_FALSE(cls->Compiled);
  EXPECT_TRUE(cls->Methods.empty()) << "nothing half-built stays";
  EXPECT_EQ(cls->FieldNames.Count(), 0);
  EXPECT_EQ(cls->Info, nullptr);
  EXPECT_FALSE(CompileClassSource(cls, "function g() { }\nz = g();", false, &e));
  EXPECT_FALSE(cls->CompileFailed);
  EXPECT_TRUE(cls->Compiled);
  EXPECT_EQ(cls->Methods.size(), 1u);
}

// With false, errors are returned but not shown. CompileClass with true reports through the
// installed hook, one box per failure.
TEST_F(CompileErrors, ErrorsAreShownOnlyWhenAsked) {
  TRTTI* cls = AddClass("Shown");
  // A Windows-style source path. The syntax-error box further down shows it as
  // "C:/game/Shown.belno".
  cls->Src = "C:\\game\\Shown.belno";
  boxes.clear();
  EXPECT_TRUE(CompileClassSource(cls, "x = f();", false));
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(CompileClass(cls, "x = f();", true)) << "through the installed hook";
  ASSERT_EQ(boxes.size(), 1u);
  // The message, then where it happened, with the source path as a POSIX path.
  EXPECT_EQ(boxes[0].substr(0, boxes[0].find('\n')), "Shown:" + SJ("メソッドfは未定義です"));
  // Byte 7 is the ";" of "x = f();" counted from 0, and column 8 is the same place counted from 1.
  // The caret line lines up under it.
  EXPECT_NE(boxes[0].find("Shown.belno:1:8 (byte 7): at \";\"\n  x = f();\n         ^"),
            std::string::npos)
      << boxes[0];
  // "x = " ends before an expression, so this gives a syntax error. Its box starts with the
  // message and the POSIX form of the path.
  EXPECT_TRUE(CompileClass(cls, "x = ", true));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].rfind(SJ("文法エラー:") + "C:/game/Shown.belno\n", 0), 0u) << boxes[1];
}

}  // namespace
}  // namespace belno
