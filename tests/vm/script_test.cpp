// The interpreter running compiled Belno source: each case is a class's main code and
// the texts it prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_support.h"

namespace belno {
namespace {

using Lines = std::vector<std::string>;
using Scripts = testing::ScriptTest;

// Each case pairs a source, run as the main code, with the lines it must print.
struct Case {
  const char* source;
  Lines printed;
};

// These cases pin behaviour such as 7/2 printing 3.5 and 2147483647+1 wrapping to -2147483648.
// printKind prints kind:value, where the cases show comparisons and 1+0.5 giving kind 2, and 2*3
// giving kind 1. In this language, y = x++ leaves y equal to the incremented value.
TEST_F(Scripts, ExpressionsPrintWhatTheOperatorTablesSay) {
  const Case cases[] = {
      {"print(7/2); print(6/2); print(-7%2); print(7.9%2);", {"3.5", "3", "-1", "1"}},
      {"print(1+\"a\"); print(\"a\"+1); print(\"a\"+null); print(null+5); print(null-5);",
       {"1a", "a1", "a", "5", "-5"}},
      {"print(\"5\"==5); print(5==\"5\"); print(\"b\">\"a\"); print(\"a\">\"b\");",
       {"1", "0", "1", "1"}},
      {"print(3>2); printKind(3>2); printKind(1+0.5); printKind(2*3);",
       {"1", "2:1", "2:1.5", "1:6"}},
      {"s = \"a\"; s += \"b\"; print(s);", {"a"}},  // no concatenation by +=
      {"x = 1; y = x++; print(y); print(x); y = x--; print(y);", {"2", "2", "1"}},
      {"x = 0; while (x < 5) x += 2; print(x);", {"6"}},
      {"for (i = 0; i < 3; i++) print(i);", {"0", "1", "2"}},
      {"if (0) print(1); else print(2); if (\"\") print(3);", {"2", "3"}},
      {"print(0 || 7); print(2 && 0); print(1 && \"x\"); print(!0); print(-(3));",
       {"7", "0", "x", "1", "-3"}},
      {"print(x); print(x + 1);", {"変数x", "1"}},  // an unset field takes the right operand
      {"print(0.1); print(1.0/3); print(2147483647 + 1);",
       {"0.100000001490116", "0.333333343267441", "-2147483648"}},
  };
  for (const Case& c : cases) {
    Lines expected;
    // The expected texts are written here in UTF-8 and converted to Shift JIS to match what the
    // program prints, for example the unset-variable line.
    for (const std::string& s : c.printed) expected.push_back(platform::Utf8ToSjis(s));
    EXPECT_EQ(Output(c.source), expected) << c.source;
    // Status 0 means the main code ended without a run-time error.
    EXPECT_EQ(last->Status, 0) << c.source;
  }
  EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// Point and Point3 are compiled into usr first, so the scripts that follow can construct them by
// name. In the second Array case the loop sees elements added during iteration: it starts from [1]
// and adds e+1 while e<4, so it prints 1 to 4.
TEST_F(Scripts, MethodsArgumentsAndObjects) {
  Compile("Point", R"(
extends Object;
constructor Point(ax, ay) { x = ax; y = ay; }
function sum() { return x + y; }
function scaled(k) { return new Point(x * k, y * k); }
function missing(a, b, c) { c = 9; return c; }
)");
  Compile("Point3", R"(
extends Point;
constructor Point3(ax, ay, az) { super(ax, ay); z = az; }
function sum() { return super.sum() + z; }
)");
  const Case cases[] = {
      {"p = new Point(1, 2); print(p.sum()); print(p.scaled(10).sum()); print(p.x);",
       {"3", "30", "1"}},
      {"p = new Point3(1, 2, 3); print(p.sum()); print(p is Point); print(p.missing(1, 2));",
       {"6", "1", "9"}},  // an omitted parameter is a variable like any other
      {"a = new Array(); a.add(1); a.add(\"two\"); a.add(3.5); for (e in a) print(e); "
       "print(a.size());",
       {"1", "two", "3.5", "3"}},
      {"a = new Array(); a.add(1); for (e in a) { if (e < 4) a.add(e + 1); print(e); }",
       {"1", "2", "3", "4"}},
      // A string equals any value whose display text it holds, even an object.
      {"p = new Point(1, 2); print(\"ab\" + p.sum()); print(p + \"\" == p); print(p == p + \"\");",
       {"ab3", "1", "0"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Output(c.source), c.printed) << c.source;
  }
  EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// A step count of 0, as Output also uses, lets each Run continue until the next update(). The
// process is then Yielded after the first run and Halted after the third, and Preempted stays
// false.
TEST_F(Scripts, UpdateSuspendsUntilTheNextRun) {
  TRTTI* cls =
      Compile("Stepper", "extends Object; print(1); update(); print(2); update(); print(3);");
  TProcess* p = Start(cls);
  Run(p, 0);
  EXPECT_EQ(out, Lines{"1"});
  EXPECT_TRUE(p->Yielded);
  Run(p, 0);
  EXPECT_EQ(out, (Lines{"1", "2"}));
  Run(p, 0);
  EXPECT_EQ(out, (Lines{"1", "2", "3"}));
  EXPECT_TRUE(p->Halted);
  EXPECT_FALSE(Preempted);
}

// The program is first traced one instruction per Run; that single-step trace is the reference. It
// is then traced again with chunks of 2 to 13 instructions.
TEST_F(Scripts, LoopsOnLocalsStepExactlyAsTheirInstructionsWhateverTheStepsGiven) {
  // Counters stepped by whole numbers and tests of a local against a parameter, a local
  // or a number, with every comparison: where a run is cut, the process must stand
  // exactly where it would after that many single instructions.
  const std::string source = R"(
function work(n) {
  var i, j, s;
  s = 0;
  for (i = 0; i < n; i++) {
    for (j = n; j > 0; j -= 2) s = s + 1;
    s = s - 1;
    if (i == 3) s += 5;
    if (i != 2) s = s + i;
    if (i >= 1) s -= 1;
    if (i <= 4) s = s + 2;
    if (s > i) s += 0;
    if (s < 100) s = s - 0;
  }
  return s;
}
print(work(7));
)";
  struct Place {
    const uint32_t* ip;
    // Storing the stack pointer as an offset from the stack base keeps places from separate
    // processes comparable.
    ptrdiff_t sp;  // from the process's stack base
    bool operator==(const Place&) const = default;
  };
  TRTTI* cls = Compile("Stepped", "extends Object;\n" + source);
  auto trace = [&](int32_t chunk, std::vector<Place>& places) {
    out.clear();
    TProcess* p = Start(cls);
    // The run cap of 100000 bounds the trace even with a chunk of 1.
    for (int runs = 0; !p->Halted && runs < 100000; ++runs) {
      Run(p, chunk);
      // A place is recorded only while the process is unhalted, so the final run adds nothing.
      if (!p->Halted) places.push_back({p->IP, p->SP - p->StackBase()});
    }
    return out;
  };
  std::vector<Place> single;
  const Lines expected = trace(1, single);
  EXPECT_EQ(expected, Lines{"49"});
  for (int32_t chunk = 2; chunk <= 13; ++chunk) {
    SCOPED_TRACE(chunk);
    std::vector<Place> places;
    EXPECT_EQ(trace(chunk, places), expected);
    // For k cuts of size chunk, there can be no more cuts than the single-step trace divided by
    // chunk, plus one.
    ASSERT_LE(places.size(), single.size() / chunk + 1);
    for (size_t k = 0; k < places.size(); ++k)
      ASSERT_EQ(places[k], single[(k + 1) * chunk - 1]) << "after " << (k + 1) * chunk << " steps";
  }
}

// Each failure must print only what came before the error, end with Status 2 and be Released, and
// show the given text as its last box. Deep's down() recurses with no base case, which is used for
// the stack-overflow case.
TEST_F(Scripts, RunTimeErrorsEndOnlyTheirProcess) {
  Compile("Deep", R"(
extends Object;
function down(n) { return down(n + 1); }
)");
  struct Failure {
    const char* source;
    Lines printed;
    const char* box;
  };
  const Failure failures[] = {
      {"print(1); x = 1 / 0; print(2);", {"1"}, "0で除算しました"},
      {"print(1); x = 5 % 0;", {"1"}, "0で除算しました"},
      {"print(1); x = 1.5 / 0;", {"1"}, "浮動小数点数を0で除算しました"},
      {"d = new Deep(); d.down(0); print(2);", {}, "スタックがあふれました"},
      {"x = \"s\"; forge(x); x = 0; print(2);", {}, "s:参照カウントが負になりました"},
      {"n = null; n.go(); print(2);",
       {},
       "nullはオブジェクトではないため、メソッドgoを呼び出せません"},
      {"d = new Deep(); d.fly(); print(2);", {}, "メソッドflyは定義されていません"},
      {"for (e in 5) print(e);", {}, "inの後ろの値が配列でありません"},
      {"fail(); print(2);", {}, "native failed"},
  };
  for (const Failure& f : failures) {
    boxes.clear();
    LastRuntimeError.clear();
    EXPECT_EQ(Output(f.source), f.printed) << f.source;
    EXPECT_EQ(last->Status, 2) << f.source;
    EXPECT_TRUE(last->Released) << f.source;
    ASSERT_FALSE(boxes.empty()) << f.source;
    EXPECT_EQ(boxes.back(), platform::Utf8ToSjis(f.box)) << f.source;
  }
  // The program keeps running.
  boxes.clear();
  // After all the failures above, a fresh script still compiles and prints, with no new box.
  EXPECT_EQ(Output("print(\"still here\");"), Lines{"still here"});
  EXPECT_TRUE(boxes.empty());
}

// Box defines _errorHook. Reading the undefined field gives Error #0, and reading a member of that
// error gives Error #0 again. Calling the undefined ask returns the hook's value. In both cases
// the process ends with Status 0 after exactly one box.
TEST_F(Scripts, ReportedErrorsContinueWithAnErrorValue) {
  Compile("Box", "extends Object; function _errorHook() { return \"hook\"; }\n");
  const Case cases[] = {
      {"b = new Box(); print(b.nothing); print(b.nothing.deeper);", {"Error #0", "Error #0"}},
      {"b = new Box(); print(b.ask(1)); print(b.ask(2));", {"hook", "hook"}},
  };
  for (const Case& c : cases) {
    boxes.clear();
    LastRuntimeError.clear();
    EXPECT_EQ(Output(c.source), c.printed) << c.source;
    EXPECT_EQ(last->Status, 0);
    EXPECT_EQ(boxes.size(), 1u) << "one message, no cascade: " << c.source;
  }
}

}  // namespace
}  // namespace belno
