/*
 * Tests TTimeAnalyzer, which times checkpoints 0..255 with Enter and Leave against an injected
 * millisecond clock. Nested entries into one checkpoint count as one pass, timed from the
 * outermost Enter to the Leave that closes it. Reset starts a measurement with checkpoint 0 open,
 * and Finish closes it. Rows then lists checkpoint 0 and each checkpoint with a completed pass,
 * giving each one's percent of checkpoint 0's total. Out-of-range numbers and unmatched Leave
 * calls leave every count untouched.
 */
#include "base/time_analyzer.h"

#include <gtest/gtest.h>

namespace belno {
namespace {

double now = 0;
double Clock() {
  return now;
}

class TimeAnalyzerTest : public ::testing::Test {
 protected:
  // Starting at 1000 keeps the tests from depending on a zero start time.
  void SetUp() override { now = 1000; }
  TTimeAnalyzer ta_{&Clock};
};

TEST_F(TimeAnalyzerTest, NestedEntriesAreTimedOnceFromTheOutermost) {
  ta_.Enter(45);
  now += 5;
  ta_.Enter(45);
  now += 7;
  ta_.Leave(45);
  // The inner Leave only unwinds the nesting, so no pass is counted yet; the outer one adds 5+7+3
  // = 15 ms.
  EXPECT_EQ(ta_.Passes(45), 0);
  now += 3;
  ta_.Leave(45);
  EXPECT_EQ(ta_.Passes(45), 1);
  EXPECT_DOUBLE_EQ(ta_.TotalMs(45), 15);
  ta_.Enter(45);
  now += 10;
  ta_.Leave(45);
  EXPECT_EQ(ta_.Passes(45), 2);
  EXPECT_DOUBLE_EQ(ta_.TotalMs(45), 25);
}

TEST_F(TimeAnalyzerTest, RowsOfAMeasurement) {
  ta_.Reset();
  for (int i = 0; i < 4; ++i) {
    ta_.Enter(47);
    now += 5;
    ta_.Leave(47);
  }
  // Checkpoint 46 is never left, so it gets no row, while 255 gets a zero-time row. Checkpoint 0
  // covers 20+20 = 40 ms, making 47's 20 ms 50%.
  ta_.Enter(46);  // never left: no row
  now += 20;
  ta_.Enter(255);
  ta_.Leave(255);
  ta_.Finish();
  auto rows = ta_.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].number, 0);
  EXPECT_DOUBLE_EQ(rows[0].totalMs, 40);
  EXPECT_DOUBLE_EQ(rows[0].percent, 100);
  EXPECT_EQ(rows[1].number, 47);
  EXPECT_EQ(rows[1].passes, 4);
  EXPECT_DOUBLE_EQ(rows[1].totalMs, 20);
  EXPECT_DOUBLE_EQ(rows[1].percent, 50);
  EXPECT_DOUBLE_EQ(rows[1].averageMs, 5);
  EXPECT_EQ(rows[2].number, 255);
  EXPECT_DOUBLE_EQ(rows[2].totalMs, 0);
}

TEST_F(TimeAnalyzerTest, EmptyMeasurementListsOnlyTheWhole) {
  ta_.Enter(3);
  ta_.Leave(3);
  ta_.Reset();  // forgets what came before
  now += 2;
  ta_.Finish();
  auto rows = ta_.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, 0);
  EXPECT_DOUBLE_EQ(rows[0].percent, 100);
}

// The whole is only 0.5 ms, so every percent is 0 rather than a division by a total under 1 ms.
TEST_F(TimeAnalyzerTest, PercentIsZeroWhileTheWholeIsUnderOneMs) {
  ta_.Reset();
  ta_.Enter(9);
  now += 0.5;
  ta_.Leave(9);
  ta_.Finish();
  for (const auto& row : ta_.Rows()) EXPECT_DOUBLE_EQ(row.percent, 0) << row.number;
}

TEST_F(TimeAnalyzerTest, ResetClearsAnOpenNesting) {
  ta_.Enter(60);
  ta_.Enter(60);
  ta_.Reset();
  EXPECT_EQ(ta_.Depth(60), 0);
  // Reset drops the open nesting of 60 and leaves checkpoint 0 open at depth 1.
  EXPECT_EQ(ta_.Depth(0), 1);
  ta_.Enter(60);
  now += 4;
  ta_.Leave(60);
  EXPECT_EQ(ta_.Passes(60), 1);
}

TEST_F(TimeAnalyzerTest, BadCallsCannotCorruptOrJamACheckpoint) {
  ta_.Enter(-1);
  ta_.Enter(256);
  ta_.Leave(1000);
  // This unmatched Leave does not drive the depth below zero, so the next Enter/Leave pair times
  // normally.
  ta_.Leave(12);  // no matching Enter
  EXPECT_EQ(ta_.Depth(12), 0);
  ta_.Enter(12);
  now += 6;
  ta_.Leave(12);
  EXPECT_EQ(ta_.Passes(12), 1);
  EXPECT_DOUBLE_EQ(ta_.TotalMs(12), 6);
  // Without Reset there is no checkpoint 0 row, so only checkpoint 12 is listed.
  EXPECT_EQ(ta_.Rows().size(), 1u);
}

TEST(TimeAnalyzer, ProgramProfilerUsesThePlatformClock) {
  TTimeAnalyzer& p = Profiler();
  p.Reset();
  {
    // ProfileScope enters at construction and leaves at destruction. Profiler() is one shared
    // instance, hence the Reset first.
    ProfileScope scope(p, 70);
    EXPECT_EQ(p.Depth(70), 1);
  }
  p.Finish();
  EXPECT_EQ(p.Passes(70), 1);
  EXPECT_GE(p.TotalMs(70), 0);
  EXPECT_LE(p.TotalMs(70), p.TotalMs(0));
}

}  // namespace
}  // namespace belno
