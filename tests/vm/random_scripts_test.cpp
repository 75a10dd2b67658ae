// Random programs run by the interpreter: whatever they do (errors included), nothing
// crashes, no reference count goes wrong, and everything they made is released.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "script_support.h"
#include "vm/globals.h"

namespace belno {
namespace {

// ScriptMaker builds the source of one random class from a seed. A given seed always yields the
// same text, because std::mt19937 is deterministic. Program() clears out_ on each call, but the
// generator's state carries on between calls.
class ScriptMaker {
 public:
  explicit ScriptMaker(uint32_t seed) : rng_(seed) {}

  // The two functions are emitted while inFunction_ is set, so their bodies may use a, b, l and
  // update(). Each function body gets Below(n)+1 statements because the loop runs down to 0
  // inclusive: for example, Below(4) returning 2 gives three statements. The main code then gets 1
  // to 8 statements.
  std::string Program() {
    out_ = "extends Object;\n";
    out_ += "function f(a, b) { var l; ";
    inFunction_ = true;
    for (int i = Below(4); i >= 0; --i) Statement(1);
    out_ += "return " + Expr(1) + "; }\n";
    out_ += "function g(a) { var l; ";
    for (int i = Below(3); i >= 0; --i) Statement(1);
    out_ += "}\n";
    inFunction_ = false;
    // These globals exist before any main statement reads them. Later statements may overwrite
    // arr, h or c with other values, and calls on them can then fail at run time.
    out_ += "arr = new Array(); h = new Holder(1); c = 0;\n";
    for (int i = Below(8) + 1; i > 0; --i) Statement(0);
    return out_;
  }

 private:
  // This returns a value in [0, n), so n must be positive; every vector passed to Pick is
  // non-empty.
  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int n) { return Below(n) == 0; }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(Below(static_cast<int>(v.size())))];
  }

  std::string Variable() {
    // "$_g" is the global that the test sets to null after each program has run.
    std::vector<std::string> names = {"x", "y", "s", "h", "arr", "c", "$_g"};
    if (inFunction_) names.insert(names.end(), {"a", "b", "l"});
    return Pick(names);
  }
  std::string Target() { return Chance(4) ? "h.v" : Variable(); }

  // Once depth exceeds 3, a leaf is forced, so nesting is bounded. Below that, a leaf is chosen
  // one time in three. Leaves include the int limit, fractions, null and strings, so the operator
  // tables are exercised across kinds.
  std::string Expr(int depth) {
    if (depth > 3 || Chance(3)) {
      switch (Below(4)) {
        case 0:
          return Pick(std::vector<std::string>{"0", "1", "7", "-2", "2147483647", "0.5", "1.5",
                                               "null", "\"\"", "\"ab\"", "\"5\""});
        case 1:
          return Variable();
        case 2:
          return "h.v";
        default:
          return Pick(std::vector<std::string>{"arr.size()", "h.get()", "this"});
      }
    }
    // Cases 0 to 2 make binary operators three ninths of all compound draws. arr.get with index 1
    // or c can fall outside the array, and members such as "nothing" are undefined; either can
    // produce run-time errors.
    switch (Below(9)) {
      case 0:
      case 1:
      case 2:
        return "(" + Expr(depth + 1) + " " +
               Pick(std::vector<std::string>{"+", "-", "*", "/", "%", "<", ">=", "==", "!=", "&&",
                                             "||"}) +
               " " + Expr(depth + 1) + ")";
      case 3:
        return Pick(std::vector<std::string>{"-", "!"}) + "(" + Expr(depth + 1) + ")";
      case 4:
        return "f(" + Expr(depth + 1) + ", " + Expr(depth + 1) + ")";
      case 5:
        return "new Holder(" + Expr(depth + 1) + ")";
      case 6:
        return "(" + Expr(depth + 1) + " is Holder)";
      case 7:
        return "arr.get(" + Pick(std::vector<std::string>{"0", "1", "c"}) + ")";
      default:
        return Variable() + "." + Pick(std::vector<std::string>{"v", "get()", "nothing", "size()"});
    }
  }

  void Statement(int depth) {
    // Above depth 2, only cases 0 to 4 can be drawn, so no nested block is opened and the
    // recursion stops at depth 3.
    switch (depth > 2 ? Below(5) : Below(10)) {
      case 0:
        out_ += Target() + " = " + Expr(0) + "; ";
        break;
      case 1:
        out_ += Target() + Pick(std::vector<std::string>{" += ", " -= "}) + Expr(0) + "; ";
        break;
      case 2:
        out_ += "print(" + Expr(0) + "); ";
        break;
      case 3:
        out_ += "arr.add(" + Expr(0) + "); ";
        break;
      case 4:
        out_ += Variable() + Pick(std::vector<std::string>{"++", "--"}) + "; ";
        break;
      case 5:
        out_ += "if (" + Expr(0) + ") { ";
        Statement(depth + 1);
        out_ += "} else { ";
        Statement(depth + 1);
        out_ += "} ";
        break;
      case 6:
        // The loop counts c up to 3, although the nested statement may itself assign to c.
        out_ += "c = 0; while (c < 3) { c += 1; ";
        Statement(depth + 1);
        out_ += "} ";
        break;
      case 7:
        out_ += "for (e in arr) { ";
        Statement(depth + 1);
        out_ += "} ";
        break;
      case 8:
        out_ += Pick(std::vector<std::string>{"g(", "f(1, "}) + Expr(0) + "); ";
        break;
      default:
        // Inside f or g this suspends the process. In the main code it calls f instead.
        out_ += inFunction_ ? "update(); " : "y = f(" + Expr(0) + ", c); ";
        break;
    }
  }

  std::mt19937 rng_;
  std::string out_;
  bool inFunction_ = false;
};

using RandomScripts = testing::ScriptTest;

// For each of 150 seeds, one random program is compiled, run in bounded slices and released.
// Programs that fail to compile are skipped. Status 2 is counted as an aborted run, and no message
// box may report a negative reference count.
TEST_F(RandomScripts, RunWithoutCrashesOrCountErrors) {
  Compile("Holder", R"(
extends Object;
constructor Holder(x) { v = x; }
function get() { return v; }
)");
  const std::string negative = SJ("参照カウントが負になりました");
  int compiled = 0, aborted = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    ScriptMaker maker(seed);
    const std::string source = maker.Program();
    // The class name is "R" followed by the seed, for example "R42", so each program gets its own
    // class.
    TRTTI* cls = Compile(std::string(1, 'R').append(std::to_string(seed)), source);
    if (!cls->Compiled) continue;
    ++compiled;
    // Clearing the boxes here attributes each message to the seed that produced it.
    boxes.clear();
    TProcess* p = Start(cls);
    // At most 20 runs of 3000 steps each are allowed, which bounds programs that keep suspending
    // through update() or looping.
    for (int runs = 0; runs < 20 && !p->Halted; ++runs) Run(p, 3000);
    if (p->Status == 2) ++aborted;
    for (const std::string& box : boxes)
      EXPECT_EQ(box.find(negative), std::string::npos) << "seed " << seed << ": " << source;
    Forget(p);
    p->Free();
    // The globals the program set go, so that its objects can.
    if (TValue* g = FindGlobal("$_g")) StoreNull(g);
  }
  EXPECT_GT(compiled, 100);
  EXPECT_GT(aborted, 5) << "some programs must hit run-time errors";
}

}  // namespace
}  // namespace belno
