#include "ui/profile_table.h"

#include "pages/player_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace belno::ui {
namespace {

double now = 0;
double Clock() {
  return now;
}

// Checkpoint n passed `passes` times, `ms` milliseconds each.
void Measure(TTimeAnalyzer& ta, int n, int passes, double ms) {
  for (int i = 0; i < passes; ++i) {
    ta.Enter(n);
    now += ms;
    ta.Leave(n);
  }
}

std::vector<int> Numbers(const std::vector<TTimeAnalyzer::Row>& rows) {
  std::vector<int> out;
  for (const auto& r : rows) out.push_back(r.number);
  return out;
}

TEST(ProfileTable, TheFourOrders) {
  now = 0;
  TTimeAnalyzer ta(&Clock);
  ta.Reset();
  Measure(ta, 45, 10, 2);  // total 20, average 2
  Measure(ta, 47, 100, 0.5);  // total 50, average 0.5
  Measure(ta, 10, 1, 30);  // total 30, average 30
  Measure(ta, 60, 4, 5);   // total 20, average 5
  ta.Finish();             // 0: total 120, one pass
  TProfileTable table;
  EXPECT_EQ(Numbers(table.Rows(ta)), (std::vector<int>{0, 10, 45, 47, 60}));
  table.Sort(ta, TProfileSort::Total);
  const std::vector<int> byTotal = Numbers(table.Rows(ta));
  ASSERT_EQ(byTotal.size(), 5u);
  EXPECT_EQ(std::vector<int>(byTotal.begin(), byTotal.begin() + 3), (std::vector<int>{0, 47, 10}));
  // 45 and 60 tie at 20: both follow, in the order the sort leaves them.
  EXPECT_TRUE((byTotal[3] == 45 && byTotal[4] == 60) || (byTotal[3] == 60 && byTotal[4] == 45));
  table.Sort(ta, TProfileSort::Average);
  EXPECT_EQ(Numbers(table.Rows(ta)), (std::vector<int>{0, 10, 60, 45, 47}));
  table.Sort(ta, TProfileSort::Passes);
  const std::vector<int> byPasses = Numbers(table.Rows(ta));
  ASSERT_EQ(byPasses.size(), 5u);
  EXPECT_EQ(std::vector<int>(byPasses.begin(), byPasses.begin() + 3),
            (std::vector<int>{47, 45, 60}));
  EXPECT_EQ(std::min(byPasses[3], byPasses[4]), 0);  // one pass each
  EXPECT_EQ(std::max(byPasses[3], byPasses[4]), 10);
  table.Sort(ta, TProfileSort::Number);
  EXPECT_EQ(Numbers(table.Rows(ta)), (std::vector<int>{0, 10, 45, 47, 60}));
}

TEST(ProfileTable, QuickSortFallsAndKeepsAllEqualRangesAsTheyAre) {
  std::array<int, 256> order;
  std::array<double, 256> values{};
  std::iota(order.begin(), order.end(), 0);
  TProfileTable::QuickSort(order, values);  // all equal: unchanged
  for (int i = 0; i < 256; ++i) EXPECT_EQ(order[i], i);
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    for (double& v : values) v = static_cast<double>(rng() % (round % 5 == 0 ? 3 : 1000));
    std::iota(order.begin(), order.end(), 0);
    TProfileTable::QuickSort(order, values);
    std::array<int, 256> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(sorted[i], i);  // a permutation
    for (int i = 1; i < 256; ++i) ASSERT_GE(values[order[i - 1]], values[order[i]]) << round;
  }
}

TEST(ProfileTable, OnlyCheckpointZeroAfterAnEmptyMeasurement) {
  now = 0;
  TTimeAnalyzer ta(&Clock);
  ta.Reset();
  ta.Enter(46);  // never left: no row
  now += 40;
  ta.Finish();
  TProfileTable table;
  EXPECT_EQ(table.Text(ta), "No.\t通過回数\t合計ms\t%\t1回平均ms\n0\t1\t40\t100\t40\n");
}

}  // namespace
}  // namespace belno::ui

namespace belno {
namespace {

using ProfileRun = testing::PlayerTest;

// --profile measures the whole run and prints the table at its end, headless too.
TEST_F(ProfileRun, PrintsTheTableToStderrAtTheEnd) {
  Put("Usr/page.cmml", {"<resourcelist name=\"usr\">", "</resourcelist>"});
  const auto r = Play("--profile --frames 20 " + root.Posix("Usr/page.cmml"));
  EXPECT_EQ(r.status, 0) << r.err;
  const size_t header = r.err.find("No.\t通過回数\t合計ms\t%\t1回平均ms\n0\t1\t");
  ASSERT_NE(header, std::string::npos) << r.err;
  // One pass of the frame loop a step, and its machine steps.
  EXPECT_NE(r.err.find("\n45\t20\t", header), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n47\t20\t", header), std::string::npos) << r.err;
  // Without the option nothing is printed.
  EXPECT_EQ(Play("--frames 5 " + root.Posix("Usr/page.cmml")).err.find("No.\t"),
            std::string::npos);
}

}  // namespace
}  // namespace belno
