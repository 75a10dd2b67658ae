#include "natives/script_math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

namespace belno::natives {
namespace {

TEST(ScriptMath, DegreesAreNormalisedIntoOneTurn) {
  const int64_t cases[][2] = {{0, 0},   {-1, 359},   {-360, 0}, {725, 5},       {359, 359},
                              {360, 0}, {-361, 359}, {-720, 0}, {INT_MAX, 127}, {INT_MIN, 232}};
  for (const auto& c : cases) EXPECT_EQ(NormaliseDegrees(c[0]), c[1]) << c[0];
}

TEST(ScriptMath, TablesHoldSineAndCosineOfWholeDegrees) {
  EXPECT_EQ(SineDegrees(90), 1.0);
  EXPECT_EQ(CosineDegrees(180), -1.0);
  EXPECT_EQ(SineDegrees(-90), SineDegrees(270));
  EXPECT_EQ(CosineDegrees(-1), CosineDegrees(359));
  for (int i = 0; i < 360; ++i) {
    EXPECT_EQ(SineDegrees(i), std::sin(i * std::numbers::pi / 180)) << i;
    EXPECT_EQ(CosineDegrees(i + 720), std::cos(i * std::numbers::pi / 180)) << i;
  }
}

TEST(ScriptMath, DirectionIsExactOnAxesAndDiagonals) {
  const double cases[][3] = {
      {1, 0, 0},      {1, 1, 45},       {0, 1, 90},       {-1, 1, 135},   {-1, 0, 180},
      {-1, -1, -135}, {0, -1, -90},     {1, -1, -45},     {2, 1, 22.5},   {1, 2, 67.5},
      {-1, 2, 112.5}, {-2, 1, 157.5},   {-2, -1, -157.5}, {2, -1, -22.5}, {0, 0, 0},
      {0, -5, -90},   {-0.00005, 0, 0},  // both below 0.0001: x is taken as 1
      {-3, 0, 180},   {5, 5, 45},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(DirectionDegrees(c[0], c[1]), c[2]) << "(" << c[0] << ", " << c[1] << ")";
  EXPECT_NEAR(DirectionDegrees(-0.00005, -0.00009), 0, 0.01) << "not -119 or so";
}

TEST(ScriptMath, DirectionIsMonotonicAndCloseToTheTrueAngle) {
  // Around the circle from just above -180 to 180 degrees: always rising, and within
  // the octant approximation's error (about 4.07 degrees) of the exact angle.
  double last = -181;
  for (int step = -1799; step <= 1800; ++step) {
    const double exact = step / 10.0;
    const double x = std::cos(exact * std::numbers::pi / 180) * 100;
    const double y = std::sin(exact * std::numbers::pi / 180) * 100;
    const double a = DirectionDegrees(x, y);
    EXPECT_GT(a, last) << "at " << exact;
    EXPECT_NEAR(a, exact, 4.1) << "at " << exact;
    last = a;
  }
}

TEST(ScriptMath, FloorAndDistance) {
  const struct {
    float x;
    int32_t floor;
  } cases[] = {{-1.5f, -2}, {1.5f, 1},    {2, 2},          {-2, -2},        {-0.0f, 0},
               {0.25f, 0},  {-0.25f, -1}, {3e9f, INT_MAX}, {-3e9f, INT_MIN}};
  for (const auto& c : cases) EXPECT_EQ(FloorToInt(c.x), c.floor) << c.x;
  EXPECT_EQ(FloorToInt(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(Distance(3, 4), 5);
  EXPECT_EQ(Distance(-3, -4), 5);
}

// The generator's state transition computed with 64-bit arithmetic.
uint32_t Step(uint32_t s) {
  return static_cast<uint32_t>((static_cast<uint64_t>(s) * 48828125u) % (1ull << 32)) & 0x3FFFFFFF;
}

TEST(ScriptRandom, SequenceFollowsTheCongruentialStep) {
  TScriptRandom r;
  EXPECT_EQ(r.State(), 123459876u);
  uint32_t s = 123459876u;
  for (int i = 0; i < 5; ++i) {
    s = Step(s);
    EXPECT_EQ(r.Next(), s);
  }
  // Randomize(0) is the start state again.
  r.Randomize(0);
  TScriptRandom fresh;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r.Next(), fresh.Next());
  r.Randomize(-1);  // only the low 24 bits of the seed count
  EXPECT_EQ(r.State(), 0xFFFFFFu ^ 123459876u);
}

// The state whose next draw is `target` (48828125 is odd, so it has an inverse).
uint32_t StateBefore(uint32_t target) {
  uint32_t inv = 48828125u;  // Newton's iteration for the inverse modulo 2^32
  for (int i = 0; i < 5; ++i) inv *= 2 - 48828125u * inv;
  return (target * inv) & 0x3FFFFFFF;
}

TEST(ScriptRandom, UnitFloatsStayBelowOne) {
  TScriptRandom r;
  r.SetState(StateBefore(0x3FFFFFFF));
  const float top = r.NextUnit();
  EXPECT_LT(top, 1.0f) << "the largest draw would round to 1.0 in single precision";
  EXPECT_GT(top, 0.99999f);
  r.SetState(StateBefore(0));
  EXPECT_EQ(r.NextUnit(), 0.0f);
  r.SetState(StateBefore(1u << 29));
  EXPECT_EQ(r.NextUnit(), 0.5f);
}

TEST(ScriptRandom, IntegersBelowN) {
  TScriptRandom r;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(r.NextBelow(1), 0);
  EXPECT_EQ(r.NextBelow(0), 0);
  EXPECT_EQ(r.NextBelow(-3), 0);
  // The first draw with n = 6: c = 2^30 div 6, and the draw divided by c.
  TScriptRandom ref;
  const uint32_t first = Step(123459876u);
  EXPECT_EQ(ref.NextBelow(6), static_cast<int32_t>(first / ((1u << 30) / 6)));
  for (int32_t n : {2, 3, 7, 1000, 357913942, (1 << 30) + 5, INT_MAX}) {
    for (int i = 0; i < 50; ++i) {
      const int32_t q = r.NextBelow(n);
      EXPECT_GE(q, 0);
      EXPECT_LT(q, n);
    }
  }
}

TEST(ScriptRandom, AStateOnAShortCycleOfMissesStillEnds) {
  TScriptRandom r;
  r.SetState(3u << 28);  // a fixed point of the step
  EXPECT_EQ(Step(3u << 28), 3u << 28);
  // n = 400000000: c = 2, and every draw gives 402653184, never below n.
  const int32_t q = r.NextBelow(400000000);
  EXPECT_GE(q, 0);
  EXPECT_LT(q, 400000000);
}

}  // namespace
}  // namespace belno::natives
