/*
 * Tests the math natives bound to Object, and ParseNumberText, on which valueOf is built.
 * ParseNumberText classifies a text as Int, Float, TooLarge or None by two patterns, and its
 * classification is checked against Perl applying the same patterns. valueOf turns those kinds
 * into an int, a float or null, and throws ERuntimeError for TooLarge. The fixture restarts
 * ScriptRandom with Randomize(0) before each test and turns the virtual clock off after each one.
 * Natives run through NativeFrame with a receiver and arguments.
 */
#include "natives/math_natives.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "natives/natives_fixture.h"
#include "natives/number_text.h"
#include "natives/perl_peer.h"
#include "natives/script_math.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "vm/runtime_error.h"

namespace belno::natives {
namespace {

using testing::FindNative;
using testing::NativeFrame;
using testing::Str;
using Kind = TNumberText::TKind;

NativeProc Native(const char* name) {
  return FindNative(MathNatives(), name);
}

TEST(NumberText, FormsOfNumbers) {
  struct Case {
    const char* text;
    Kind kind;
    double value;
  };
  // Only an optional minus, digits and, for floats, a dot followed by at least one digit are
  // accepted: no plus sign, exponent or spaces. Ints beyond 32 bits and floats beyond the single
  // range are TooLarge.
  const Case cases[] = {
      {"12", Kind::Int, 12},
      {"-.5", Kind::Float, -0.5},
      {"1.", Kind::None, 0},
      {"1e3", Kind::None, 0},
      {" 1", Kind::None, 0},
      {"1 ", Kind::None, 0},
      {"", Kind::None, 0},
      {"-", Kind::None, 0},
      {".", Kind::None, 0},
      {"+1", Kind::None, 0},
      {"0.25", Kind::Float, 0.25},
      {"007", Kind::Int, 7},
      {"-0", Kind::Int, 0},
      {"12\n", Kind::Int, 12},  // "$" also matches before a final line feed
      {"12\n\n", Kind::None, 0},
      {"2147483647", Kind::Int, 2147483647},
      {"-2147483648", Kind::Int, -2147483648.0},
      {"2147483648", Kind::TooLarge, 0},
      {"99999999999", Kind::TooLarge, 0},
      {"0.1", Kind::Float, 0.1f},
      {"123456789012345678901234567890.5", Kind::Float, 1.2345679e29f},
      {"340282350000000000000000000000000000000000.0", Kind::TooLarge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TNumberText n = ParseNumberText(c.text);
    EXPECT_EQ(n.kind, c.kind);
    if (c.kind == Kind::Int) {
      EXPECT_EQ(n.i, static_cast<int32_t>(c.value));
    } else if (c.kind == Kind::Float) {
      // Floats compare as singles, so "0.1" must give the single nearest 0.1.
      EXPECT_EQ(n.f, static_cast<float>(c.value));
    }
  }
  // Beyond the double range: a long whole part is too large, a long fraction is 0.
  EXPECT_EQ(ParseNumberText(std::string(400, '9') + ".5").kind, Kind::TooLarge);
  // Four hundred zeros after the point underflow to 0, yet the text still counts as a Float.
  const TNumberText tiny = ParseNumberText("-0." + std::string(400, '0') + "1");
  EXPECT_EQ(tiny.kind, Kind::Float);
  EXPECT_EQ(tiny.f, 0.0f);
}

// Which texts are numbers at all, against Perl's reading of the two patterns.
TEST(NumberText, ClassificationAgreesWithPerl) {
  const std::vector<std::string> texts = {
      "12",   "-.5",   "1.",  "1e3",          " 1",   "",     "-",     ".",       "-.",
      ".5",   "5.5.5", "--1", "1-",           "12\n", "\n",   "1.5\n", "1.5\n\n", "\n12",
      "12\r", "0x10",  "1,5", "\xEF\xBC\x91", "0",    "-0.0", "00.00", "1 2",     "\t1"};
  const std::vector<std::string> perl =
      testing::PerlResults("print /^-?[0-9]*\\.[0-9]+$/ ? 'F' : /^-?[0-9]+$/ ? 'I' : 'N';", texts);
  ASSERT_EQ(perl.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const Kind k = ParseNumberText(texts[i]).kind;
    const char mine = k == Kind::Float ? 'F' : k == Kind::Int ? 'I' : 'N';
    // The failing text is shown in hex because some texts hold line breaks or multibyte
    // characters.
    EXPECT_EQ(std::string(1, mine), perl[i]) << "text " << testing::Hex(texts[i]);
  }
}

class MathNativesTest : public testing::NativesTest {
 protected:
  void SetUp() override {
    NativesTest::SetUp();
    // Every test starts from the same random sequence.
    ScriptRandom().Randomize(0);
  }
  void TearDown() override {
    platform::UseVirtualClock(false);
    NativesTest::TearDown();
  }
};

TEST_F(MathNativesTest, TrigonometryTakesWholeDegrees) {
  auto call = [](const char* name, TValue arg) {
    NativeFrame f(TValue::Null(), {arg});
    TValue* r = f.Call(Native(name));
    EXPECT_EQ(r->tag, vkFloat) << name;
    return r->f;
  };
  EXPECT_EQ(call("sin", TValue::Int(90)), 1.0f);
  EXPECT_EQ(call("cos", TValue::Int(180)), -1.0f);
  // Arguments are cut to whole degrees and wrap modulo 360: 30.9 acts as 30, −90 as 270, and
  // INT_MIN as 232.
  EXPECT_EQ(call("sin", TValue::Float(30.9f)), call("sin", TValue::Int(30)));
  EXPECT_EQ(call("sin", TValue::Int(-90)), call("sin", TValue::Int(270)));
  EXPECT_EQ(call("cos", TValue::Int(INT_MIN)), call("cos", TValue::Int(232)));
  EXPECT_EQ(call("sqrt", TValue::Int(16)), 4.0f);
  EXPECT_EQ(call("sqrt", TValue::Float(2.25f)), 1.5f);
}

TEST_F(MathNativesTest, TwoArgumentNatives) {
  auto call = [](const char* name, TValue x, TValue y) {
    NativeFrame f(TValue::Null(), {x, y});
    TValue* r = f.Call(Native(name));
    EXPECT_EQ(r->tag, vkFloat) << name;
    return r->f;
  };
  EXPECT_EQ(call("angle", TValue::Int(0), TValue::Int(0)), 0.0f);
  EXPECT_EQ(call("angle", TValue::Int(0), TValue::Int(-5)), -90.0f);
  EXPECT_EQ(call("angle", TValue::Int(-1), TValue::Int(-1)), -135.0f);
  EXPECT_EQ(call("angle", TValue::Float(2.0f), TValue::Int(1)), 22.5f);
  // dist(3, −4) is the length √(3² + 4²) = 5.
  EXPECT_EQ(call("dist", TValue::Int(3), TValue::Float(-4.0f)), 5.0f);
}

TEST_F(MathNativesTest, IntegerResults) {
  struct Case {
    const char* name;
    TValue x;
    int32_t result;
  };
  // trunc saturates 3e9 at INT_MAX. Int arguments pass through without being rounded to singles,
  // and null or String arguments give 0.
  const Case cases[] = {
      {"floor", TValue::Float(-1.5f), -2},
      {"trunc", TValue::Float(-1.5f), -1},
      {"floor", TValue::Int(2), 2},
      {"floor", TValue::Float(2.0f), 2},
      {"trunc", TValue::Float(3e9f), INT_MAX},
      {"floor", TValue::Int(16777217), 16777217},  // integers are not rounded to singles
      {"trunc", TValue::Int(-16777217), -16777217},
      {"floor", TValue::Null(), 0},
      {"trunc", Str("7.5"), 0},
  };
  for (const Case& c : cases) {
    NativeFrame f(TValue::Null(), {c.x});
    TValue* r = f.Call(Native(c.name));
    EXPECT_EQ(r->tag, vkInt);
    EXPECT_EQ(r->i, c.result) << c.name << "(" << ValueToText(&c.x) << ")";
  }
}

TEST_F(MathNativesTest, SqrtOfANegativeNumberIsNull) {
  NativeFrame f(TValue::Int(1), {TValue::Float(-0.5f)});
  // A negative argument yields null rather than the receiver 1.
  EXPECT_EQ(f.Call(Native("sqrt"))->tag, vkNull);
}

TEST_F(MathNativesTest, RandomNumbersRestartAfterRandomizeZero) {
  auto draw = [](std::vector<TValue> args) {
    NativeFrame f(TValue::Null(), args);
    return *f.Call(Native("rnd"));
  };
  std::vector<TValue> first;
  // Draws without a bound give floats in [0, 1), and a bound of 100 gives an int. After
  // _n_randomize(0), the same six draws must repeat in the same order.
  for (int i = 0; i < 5; ++i) first.push_back(draw({}));
  first.push_back(draw({TValue::Int(100)}));
  {
    NativeFrame f(TValue::Int(7), {TValue::Int(0)});
    EXPECT_EQ(f.Call(Native("_n_randomize"))->i, 7) << "randomize yields the receiver";
  }
  for (int i = 0; i < 5; ++i) {
    const TValue again = draw({});
    EXPECT_EQ(again.tag, vkFloat);
    EXPECT_EQ(again.f, first[static_cast<size_t>(i)].f);
    EXPECT_GE(again.f, 0.0f);
    EXPECT_LT(again.f, 1.0f);
  }
  const TValue n = draw({TValue::Int(100)});
  EXPECT_EQ(n.tag, vkInt);
  EXPECT_EQ(n.i, first[5].i);
  // A bound of 1 or less always yields 0.
  for (int32_t bound : {1, 0, -3}) EXPECT_EQ(draw({TValue::Int(bound)}).i, 0);
}

TEST_F(MathNativesTest, ValueOfReadsTheArgumentsText) {
  struct Case {
    TValue v;
    const char* result;  // display text of the result
    uint8_t tag;
  };
  const Case cases[] = {
      {Str("12"), "12", vkInt},         {Str("-.5"), "-0.5", vkFloat},
      {Str("1."), "null", vkNull},      {Str("1e3"), "null", vkNull},
      {Str(" 1"), "null", vkNull},      {Str(""), "null", vkNull},
      {TValue::Int(-4), "-4", vkInt},   {TValue::Float(1.5f), "1.5", vkFloat},
      {TValue::Null(), "null", vkNull},
  };
  for (const Case& c : cases) {
    NativeFrame f(TValue::Int(1), {c.v});
    TValue* r = f.Call(Native("valueOf"));
    EXPECT_EQ(r->tag, c.tag) << ValueToText(&c.v);
    EXPECT_EQ(ValueToText(r), c.result);
  }
  NativeFrame none(TValue::Int(1), {});
  EXPECT_EQ(none.Call(Native("valueOf"))->tag, vkNull) << "no argument: null";
  NativeFrame tooLarge(TValue::Int(1), {Str("99999999999")});
  try {
    tooLarge.Call(Native("valueOf"));
    ADD_FAILURE() << "a number beyond 32 bits was read";
  } catch (const ERuntimeError& e) {
    // The error text is the offending text followed by a fixed message.
    EXPECT_EQ(e.what(), "99999999999" + SJ(":数値が大きすぎます"));
  }
}

TEST_F(MathNativesTest, GetTimeReadsThePlatformClock) {
  // The virtual clock lets the test advance time by exactly 1234, and getTime must report that
  // same difference.
  platform::UseVirtualClock(true);
  NativeFrame a(TValue::Null(), {});
  const int32_t t0 = a.Call(Native("getTime"))->i;
  platform::AdvanceVirtualClock(1234);
  NativeFrame b(TValue::Null(), {});
  EXPECT_EQ(b.Call(Native("getTime"))->i - t0, 1234);
}

TEST_F(MathNativesTest, TooFewArgumentsLeaveTheReceiver) {
  const struct {
    const char* name;
    int32_t needs;
  } natives[] = {{"_n_randomize", 1}, {"sin", 1},   {"cos", 1},   {"angle", 2},
                 {"dist", 2},         {"trunc", 1}, {"floor", 1}, {"sqrt", 1}};
  for (const auto& n : natives) {
    NativeFrame f(TValue::Int(42), {TValue::Int(3), TValue::Int(4)});
    // One argument fewer than needed must leave the receiver 42 as the result.
    TValue* r = f.Call(Native(n.name), n.needs - 1);
    EXPECT_EQ(r->tag, vkInt) << n.name;
    EXPECT_EQ(r->i, 42) << n.name;
  }
}

TEST_F(MathNativesTest, RegistrationOrder) {
  const std::vector<std::string> names = {"getTime", "_n_randomize", "rnd",    "sin",
                                          "cos",     "angle",        "dist",   "trunc",
                                          "floor",   "sqrt",         "valueOf"};
  ASSERT_EQ(MathNatives().size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(MathNatives()[i].name, names[i]);
    // Each name is first added to Object as an unbound TNativeFunction. RegisterMathNatives must
    // bind each one to the proc at the same index of MathNatives.
    ObjectClass->AddMethod(new TNativeFunction(ObjectClass, InternSymbol(names[i])));
  }
  RegisterMathNatives();
  EXPECT_TRUE(boxes.empty());
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(dynamic_cast<TNativeFunction*>(ObjectClass->FindMethod(names[i]))->Proc,
              MathNatives()[i].proc);
}

}  // namespace
}  // namespace belno::natives
