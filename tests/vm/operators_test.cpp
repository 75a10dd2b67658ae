// The operator tables of the interpreter, cell by cell, through compiled instructions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "interp_support.h"

namespace belno {
namespace {

using testing::Asm;

// One operand: the instructions that push it.
struct Operand {
  std::function<void(Asm&, TRTTI*)> push;
};
Operand I(int32_t x) {
  return {[x](Asm& a, TRTTI*) { a.w.EmitPushInt(x); }};
}
Operand F(float x) {
  return {[x](Asm& a, TRTTI*) { a.w.EmitPushFloat(x); }};
}
Operand S(std::string text) {
  return {[text](Asm& a, TRTTI*) { a.w.EmitPushString(text); }};
}
Operand V(TValue v) {
  return {[v](Asm& a, TRTTI*) { a.w.EmitPushValue(v, ""); }};
}
const Operand kNull = V(TValue::Null());
// A new object of the class "Thing" (prints as "Thing@" + identity).
const Operand kThing = {[](Asm& a, TRTTI* thing) {
  a.w.EmitPushFloat(0);
  a.w.EmitConstructor(thing, 0);
}};

class Operators : public testing::InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    thing = NewClass("Thing", {});
  }

  // printKind(L op R) as the main code of a fresh class: "tag:text", or "" when the
  // process printed nothing (it was aborted).
  std::string Calc(const Operand& l, const char* op, const Operand& r) {
    TRTTI* cls = NewClass("Calc" + std::to_string(classes_++), {});
    Main(cls, [&](Asm& a) {
      a.w.EmitPushThis();
      l.push(a, thing);
      r.push(a, thing);
      a.w.EmitOperator(op);
      a.w.EmitNativeCall(NativeOf("printKind"), 1, "printKind");
      a.w.EmitPop();
    });
    out.clear();
    TProcess* p = RunMain(cls);
    EXPECT_TRUE(p->Halted);
    return out.empty() ? std::string() : out[0];
  }

  TRTTI* thing = nullptr;

 private:
  int classes_ = 0;
};

struct Case {
  Operand l;
  const char* op;
  Operand r;
  std::string expected;  // tag ":" display text
};

TEST_F(Operators, ArithmeticOfNumbers) {
  const Case cases[] = {
      {I(7), "/", I(2), "2:3.5"},  // not divisible: a float
      {I(6), "/", I(2), "1:3"},
      {I(-6), "/", I(4), "2:-1.5"},
      {I(-7), "%", I(2), "1:-1"},  // the sign of the left operand
      {I(7), "%", I(-2), "1:1"},
      {F(7.9f), "%", I(2), "1:1"},  // trunc(7.9) mod 2, an int
      {F(-7.9f), "%", F(2.5f), "1:-1"},
      {I(7), "%", F(2.9f), "1:1"},
      {I(INT32_MIN), "%", I(-1), "1:0"},
      {I(INT32_MAX), "+", I(1), "1:" + std::to_string(INT32_MIN)},  // 32-bit wrapping
      {I(INT32_MIN), "-", I(1), "1:" + std::to_string(INT32_MAX)},
      {I(65536), "*", I(65537), "1:65536"},  // the low 32 bits
      {I(1), "+", F(0.5f), "2:1.5"},
      {F(0.5f), "-", I(1), "2:-0.5"},
      {F(1.5f), "*", F(2), "2:3"},
      {I(1), "/", F(4), "2:0.25"},
      {F(0.1f), "+", F(0.2f), "2:0.300000011920929"},  // single precision
      {I(16777217), "+", F(0), "2:16777216"},          // the int converts to a single
      // Division in every kind: exact ints stay ints, the rest become singles.
      {I(7), "/", I(-1), "1:-7"},
      {I(-7), "/", I(-2), "2:3.5"},
      {F(1), "/", F(8), "2:0.125"},
      {F(-0.5f), "/", I(2), "2:-0.25"},
      {I(INT32_MIN), "/", I(2), "1:" + std::to_string(INT32_MIN / 2)},
      {F(0.1f), "*", F(3), "2:0.300000011920929"},  // rounded to a single once
      {F(16777216), "-", F(-1), "2:16777216"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Calc(c.l, c.op, c.r), c.expected) << c.op << " -> " << c.expected;
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Operators, StringsAndOtherKinds) {
  const TValue error = TValue::Error(3);
  const TValue unset = TValue::Unset(InternSymbol("zz"));
  const Case cases[] = {
      {I(1), "+", S("a"), "3:1a"},      {S("a"), "+", I(1), "3:a1"},
      {F(1.5f), "+", S("a"), "3:1.5a"}, {S("a"), "+", S("b"), "3:ab"},
      {S("a"), "+", kNull, "3:a"},  // a new string "a"
      {S("a"), "+", V(unset), "3:a"},   {S("a"), "+", V(error), "3:aError #3"},
      {kNull, "+", I(5), "1:5"},        {kNull, "-", I(5), "1:-5"},  // the copy is negated
      {kNull, "-", F(2.5f), "2:-2.5"},  {kNull, "*", I(5), "1:5"},
      {kNull, "+", S("x"), "3:x"},      {kNull, "-", S("x"), "3:x"},
      {V(error), "+", I(2), "1:2"},     {V(unset), "/", I(2), "1:2"},
      {I(5), "-", S("a"), "1:5"},  // number with object: released, left unchanged
      {I(5), "*", S("a"), "1:5"},       {I(5), "+", kNull, "1:5"},
      {I(5), "+", V(error), "1:5"},     {S("a"), "-", I(1), "3:a"},
      {S("a"), "*", S("b"), "3:a"},     {S("a"), "%", kNull, "3:a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Calc(c.l, c.op, c.r), c.expected) << c.op << " -> " << c.expected;
  }
  // An object that is no string prints as its class and identity.
  EXPECT_EQ(Calc(kThing, "+", kNull).substr(0, 8), "3:Thing@");
  EXPECT_EQ(Calc(S("is "), "+", kThing).substr(0, 10), "3:is Thing");
  EXPECT_EQ(Calc(kThing, "-", I(1)).substr(0, 8), "3:Thing@");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Operators, ComparisonsYieldFloatFlags) {
  const Case cases[] = {
      {I(3), ">", I(2), "2:1"},
      {I(3), "<", I(2), "2:0"},
      {I(2), ">=", I(2), "2:1"},
      {I(2), "<=", F(1.5f), "2:0"},
      {F(1.5f), "==", F(1.5f), "2:1"},
      {I(1), "!=", F(1), "2:0"},
      {S("b"), ">", S("a"), "2:1"},  // unequal strings are greater in both orders
      {S("a"), ">", S("b"), "2:1"},
      {S("a"), "<", S("b"), "2:0"},
      {S("a"), "==", S("a"), "2:1"},
      {S("5"), "==", I(5), "2:1"},  // the right operand's text is compared
      {I(5), "==", S("5"), "2:0"},  // a number never equals an object
      {S("null"), "==", kNull, "2:1"},
      {kNull, "==", kNull, "2:1"},
      {kNull, "==", V(TValue::Unset(InternSymbol("q"))), "2:1"},
      {kNull, "==", I(0), "2:0"},
      {kNull, ">", I(0), "2:1"},
      {I(0), "==", kNull, "2:0"},
      {V(TValue::Error(0)), "==", V(TValue::Error(0)), "2:0"},
      // Large differences compare by the true difference, not a wrapped one.
      {I(INT32_MAX), ">", I(-1), "2:1"},
      {I(INT32_MIN), "<", I(1), "2:1"},
      // Not-a-number is unequal to everything and counts as greater.
      {V(TValue::Float(std::nanf(""))), "==", V(TValue::Float(std::nanf(""))), "2:0"},
      {V(TValue::Float(std::nanf(""))), ">", I(1), "2:1"},
      {I(1), "<", V(TValue::Float(std::nanf(""))), "2:0"},
      {I(1), "!=", V(TValue::Float(std::nanf(""))), "2:1"},
      {I(16777217), ">", F(16777216), "2:1"},  // compared in double precision
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Calc(c.l, c.op, c.r), c.expected) << c.op << " -> " << c.expected;
  }
  EXPECT_EQ(Calc(kThing, "==", kThing), "2:0") << "two distinct objects";
}

TEST_F(Operators, ArithmeticFaultsAbortTheProcess) {
  struct Fault {
    Operand l;
    const char* op;
    Operand r;
    std::string text;
  };
  const Fault faults[] = {
      {I(1), "/", I(0), SJ("0で除算しました")},
      {I(1), "%", I(0), SJ("0で除算しました")},
      {I(5), "%", F(0.5f), SJ("0で除算しました")},  // trunc(0.5) is 0
      {I(INT32_MIN), "/", I(-1), SJ("整数演算でオーバーフローしました")},
      {F(1), "/", F(0), SJ("浮動小数点数を0で除算しました")},
      {I(0), "/", F(0), SJ("浮動小数点数を0で除算しました")},
      {F(3e38f), "*", F(10), SJ("浮動小数点演算でオーバーフローしました")},
      {F(3e38f), "+", F(3e38f), SJ("浮動小数点演算でオーバーフローしました")},
      {F(1e30f), "%", I(3), SJ("浮動小数点数を整数に変換できません")},
  };
  for (const Fault& f : faults) {
    boxes.clear();
    EXPECT_EQ(Calc(f.l, f.op, f.r), "") << f.text;
    ASSERT_EQ(boxes.size(), 1u) << f.text;
    EXPECT_EQ(boxes[0], f.text);
  }
}

// Runs `x op= R` on a field x holding L, then prints x and the expression's value.
class CompoundAssignment : public Operators {
 protected:
  std::string Apply(const Operand& l, const char* op, const Operand& r) {
    TRTTI* cls = NewClass("Assign" + std::to_string(n_++), {"x"});
    Main(cls, [&](Asm& a) {
      a.w.EmitPushThis();
      a.w.EmitSMemberValPtr(0, "x");
      l.push(a, thing);
      a.w.EmitOperator("=");
      a.w.EmitPop();
      a.w.EmitPushThis();
      a.w.EmitPushThis();
      a.w.EmitSMemberValPtr(0, "x");
      r.push(a, thing);
      a.w.EmitOperator(op);
      a.w.EmitNativeCall(NativeOf("printKind"), 1, "printKind");
      a.w.EmitPop();
      a.w.EmitPushThis();
      a.w.EmitPushThis();
      a.w.EmitSMemberValPtr(0, "x");
      a.w.EmitDeref();
      a.w.EmitNativeCall(NativeOf("printKind"), 1, "printKind");
      a.w.EmitPop();
    });
    out.clear();
    RunMain(cls);
    std::string result;
    for (const std::string& s : out) result += (result.empty() ? "" : " ") + s;
    return result;
  }

 private:
  int n_ = 0;
};

TEST_F(CompoundAssignment, CombinesWithoutConcatenating) {
  const Case cases[] = {
      {I(1), "+=", I(2), "1:3 1:3"},
      {I(1), "-=", I(2), "1:-1 1:-1"},
      {I(INT32_MAX), "+=", I(1),
       "1:" + std::to_string(INT32_MIN) + " 1:" + std::to_string(INT32_MIN)},
      {I(1), "+=", F(0.5f), "2:1.5 2:1.5"},
      {F(1.5f), "-=", I(1), "2:0.5 2:0.5"},
      {I(1), "+=", S("a"), "1:1 1:1"},  // released, unchanged
      {I(1), "+=", kNull, "1:1 1:1"},
      {S("a"), "+=", S("b"), "3:a 3:a"},  // no concatenation
      {S("a"), "+=", I(1), "3:a 3:a"},
      {kNull, "+=", I(5), "1:5 1:5"},
      {kNull, "-=", I(5), "1:5 1:5"},  // a copy, not negated
      {kNull, "+=", S("s"), "3:s 3:s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(c.l, c.op, c.r), c.expected) << c.op << " -> " << c.expected;
  }
  boxes.clear();
  EXPECT_EQ(Apply(F(3e38f), "+=", F(3e38f)), "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], SJ("浮動小数点演算でオーバーフローしました"));
}

TEST_F(Operators, NotNegIsAndLogicalJumps) {
  TRTTI* sub = NewClass("SubThing", {}, thing);
  TRTTI* cls = NewClass("Logic", {});
  Main(cls, [&](Asm& a) {
    auto print = [&](const std::function<void()>& push) {
      a.w.EmitPushThis();
      push();
      a.w.EmitNativeCall(NativeOf("printKind"), 1, "printKind");
      a.w.EmitPop();
    };
    print([&] {
      a.w.EmitPushInt(0);
      a.w.EmitNot();
    });
    print([&] {
      a.w.EmitPushString("");
      a.w.EmitNot();
    });  // any object is true
    print([&] {
      a.w.EmitPushFloat(0.0f);
      a.w.EmitNot();
    });
    print([&] {
      a.w.EmitPushInt(INT32_MIN);
      a.w.EmitNeg();
    });
    print([&] {
      a.w.EmitPushFloat(2.5f);
      a.w.EmitNeg();
    });
    print([&] {
      a.w.EmitPushString("s");
      a.w.EmitNeg();
    });
    print([&] {
      a.w.EmitPushFloat(0);
      a.w.EmitConstructor(sub, 0);
      a.w.EmitIs(thing);
    });
    print([&] {
      a.w.EmitPushFloat(0);
      a.w.EmitConstructor(thing, 0);
      a.w.EmitIs(sub);
    });
    print([&] {
      a.w.EmitPushInt(1);
      a.w.EmitIs(thing);
    });
    // 0 && x stays 0; 2 || x stays 2; 1 && 7 is 7; 0 || 9 is 9.
    auto logic = [&](int32_t first, bool isOr, int32_t second) {
      print([&] {
        a.w.EmitPushInt(first);
        int32_t j = a.Here();
        if (isOr)
          a.w.EmitJumpOr(0);
        else
          a.w.EmitJumpAnd(0);
        a.w.EmitPushInt(second);
        a.w.PatchJump(j, a.Here());
      });
    };
    logic(0, false, 5);
    logic(2, true, 5);
    logic(1, false, 7);
    logic(0, true, 9);
  });
  RunMain(cls);
  const std::vector<std::string> expected = {
      "1:1",    "1:0", "1:1", "1:" + std::to_string(INT32_MIN),
      "2:-2.5", "3:s", "1:1", "1:0",
      "1:0",    "1:0", "1:2", "1:7",
      "1:9"};
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace belno
