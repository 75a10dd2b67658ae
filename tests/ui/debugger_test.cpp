/*
 * Tests TDebugger's address parsing, how a listing click fills its fields, and how Break waits,
 * driving it through its pump, log and leaving hooks and reading the global StepBudget.
 */
#include "ui/debugger.h"

#include <gtest/gtest.h>

#include "vm/process.h"

namespace belno::ui {
namespace {

TEST(Debugger, BreakFieldAddresses) {
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {{"$0000ffff", 0xFFFFu}, {"$4200E100", 0x4200E100u}, {"123", 123u},
               {"$", std::nullopt},    {"", std::nullopt},         {"$12G", std::nullopt},
               {"$123456789", std::nullopt}, {"-1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(TDebugger::ParseAddress(c.text), c.value) << c.text;
}

TEST(Debugger, ClickingAListingLineFillsBothFields) {
  TDebugger d;
  EXPECT_EQ(d.breakField, "$0000ffff");
  // Clicking a line copies its leading eight hex digits, prefixed with "$", into breakField and
  // the whole line into lineField.
  d.listing = {"4200E0E0:Pop", "4200E0E4:PushThis_SMemberValPtr 3"};
  d.ClickListing(1);
  EXPECT_EQ(d.breakField, "$4200E0E4");
  EXPECT_EQ(d.lineField, "4200E0E4:PushThis_SMemberValPtr 3");
  d.ClickListing(7);  // past the end: nothing
  EXPECT_EQ(d.breakField, "$4200E0E4");
}

TEST(Debugger, WithoutAWindowABreakNeverWaits) {
  TDebugger d;
  // The budget is zeroed first so the test can see Break set it back to unlimited when nothing is
  // hooked.
  StepBudget = 0;
  d.Break();
  EXPECT_EQ(StepBudget, kUnlimitedSteps);
  EXPECT_FALSE(d.Stopped());
}

TEST(Debugger, ABreakWaitsForAButtonAndLeavesWhenTheProgramEnds) {
  TDebugger d;
  int pumps = 0;
  // Pump runs while the debugger is stopped; on the third call it presses Step, which ends the
  // wait with a budget of one step.
  d.Hooks().pump = [&] {
    EXPECT_TRUE(d.Stopped());
    if (++pumps == 3) d.Step();
  };
  std::vector<std::string> log;
  d.Hooks().log = [&](const std::string& line) { log.push_back(line); };
  StepBudget = 0;
  d.Break();
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(StepBudget, 1);
  EXPECT_FALSE(d.Stopped());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "break: ");  // no current process: nothing listed
  bool leaving = false;
  // Once leaving reports true after a pump, Break gives up waiting and restores the unlimited
  // budget.
  d.Hooks().pump = [&] { leaving = true; };
  d.Hooks().leaving = [&] { return leaving; };
  StepBudget = 0;
  d.Break();
  EXPECT_EQ(StepBudget, kUnlimitedSteps);
  d.RunTo();  // "$0000ffff" with no process: runs on to the next break
  EXPECT_EQ(StepBudget, 1);
  // An address RunTo cannot parse leaves the run unlimited instead of stopping at the next break.
  d.breakField = "nonsense";
  d.RunTo();
  EXPECT_EQ(StepBudget, kUnlimitedSteps);
  // StepBudget is global, so it is restored for the tests that follow.
  StepBudget = kUnlimitedSteps;
}

}  // namespace
}  // namespace belno::ui
