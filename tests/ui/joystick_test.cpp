// Joystick polling, calibration, dead zone and counters.
#include "ui/joystick.h"

#include <gtest/gtest.h>

namespace belno::ui {
namespace {

struct Stick {
  TJoystickInputs in;
  TJoystick joy{in};
  // One polling period with the stick at (x, y): left and right counters.
  std::pair<int32_t, int32_t> Frame(int32_t x, int32_t y) {
    joy.StartFrame();
    in.SetAxes(0, x, y);
    const int32_t l = joy.Direction(0, TJoyDirection::Left);
    return {l, joy.Direction(0, TJoyDirection::Right)};
  }
};

TEST(Joystick, TheDeadZoneWidensWithTheRangeSeen) {
  Stick s;
  EXPECT_EQ(s.Frame(32768, 32768), std::make_pair(0, 0));  // at rest
  EXPECT_EQ(s.Frame(20000, 32768), std::make_pair(1, 0));  // below (20000 + 32500) / 2
  EXPECT_EQ(s.Frame(0, 32768), std::make_pair(2, 0));
  EXPECT_EQ(s.Frame(65535, 32768), std::make_pair(0, 1));
  // The range is now 0..65535: left below 16383, right above 49151.
  struct Case {
    int32_t x;
    bool left, right;
  } cases[] = {{16382, true, false},
               {16383, false, false},
               {32768, false, false},
               {49151, false, false},
               {49152, false, true}};
  for (const Case& c : cases) {
    Stick t;
    t.Frame(0, 0);
    t.Frame(65535, 65535);
    auto [l, r] = t.Frame(c.x, 32768);
    EXPECT_EQ(l > 0, c.left) << c.x;
    EXPECT_EQ(r > 0, c.right) << c.x;
  }
}

TEST(Joystick, OnePollPerPeriodAndASilentStickKeepsItsLastReading) {
  Stick s;
  s.in.SetAxes(1, 100, 200);
  s.joy.StartFrame();
  EXPECT_EQ(s.joy.X(1), 100);
  s.in.SetAxes(1, 300, 400);
  EXPECT_EQ(s.joy.X(1), 100);  // same period: not read again
  EXPECT_EQ(s.joy.Direction(1, TJoyDirection::Up), 1);
  s.in.Detach(1);
  for (int i = 2; i <= 3; ++i) {
    s.joy.StartFrame();
    EXPECT_EQ(s.joy.Y(1), 200);
    EXPECT_EQ(s.joy.Direction(1, TJoyDirection::Up), i);  // counts on from the last flags
  }
}

TEST(Joystick, ButtonsCountOnlyOnTheFirstPollOfTheStick) {
  Stick s;
  s.in.SetButton(0, 3, true);
  for (int i = 1; i <= 2; ++i) {
    s.joy.StartFrame();
    EXPECT_EQ(s.joy.Button(3, 0), i);
    EXPECT_EQ(s.joy.Button(3 + 32, 0), i);  // button 35 is button 3; no update this period
  }
  s.joy.StartFrame();
  s.joy.X(0);
  EXPECT_EQ(s.joy.Button(3, 0), 2);  // the stick was polled already: the stored count
  s.in.SetButton(0, 3, false);
  s.joy.StartFrame();
  EXPECT_EQ(s.joy.Button(3, 0), 0);
}

TEST(Joystick, StickAndButtonNumbersWrapWithoutGoingNegative) {
  EXPECT_EQ(TJoystick::StickOf(-1), 1);
  EXPECT_EQ(TJoystick::StickOf(3), 1);
  EXPECT_EQ(TJoystick::StickOf(INT32_MIN), 0);
  EXPECT_EQ(TJoystick::ButtonOf(-1), 31);
  EXPECT_EQ(TJoystick::ButtonOf(INT32_MIN), 0);
  Stick s;
  s.in.SetAxes(0, -5, 70000);  // clamped
  s.joy.StartFrame();
  EXPECT_EQ(s.joy.X(-2), 0);
  EXPECT_EQ(s.joy.Y(0), 65535);
}

}  // namespace
}  // namespace belno::ui
