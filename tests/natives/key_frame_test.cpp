/*
 * Tests TKeyFrame, which counts how many frames a key has been held. Read polls the given callback
 * for a key code and, outside design mode, advances that key's count at most once between
 * StartFrame calls. down is the fake key state that IsDown reports. Also covers how KeyCodeOf
 * clamps argument values and that StartFrame calls the joystick hook.
 */
#include "natives/key_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace belno::natives {
namespace {

bool down[256];
bool IsDown(int code) {
  return down[code];
}

TEST(KeyFrame, HoldCountsGrowOncePerFrame) {
  TKeyFrame f;
  for (bool& d : down) d = false;
  std::vector<int> seen;
  // Held in frames 2, 3 and 4; every frame reads twice.
  for (int frame = 1; frame <= 5; ++frame) {
    // Key 65 is held in frames 2 to 4, so it reads 1, 2 and 3 there and drops to 0 once released
    // in frame 5.
    down[65] = frame >= 2 && frame <= 4;
    f.StartFrame();
    int first = f.Read(65, false, &IsDown);
    EXPECT_EQ(f.Read(65, false, &IsDown), first) << "frame " << frame;
    seen.push_back(first);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0}));
}

TEST(KeyFrame, WithoutANewFrameTheCountStands) {
  TKeyFrame f;
  for (bool& d : down) d = false;
  down[13] = true;
  f.StartFrame();
  EXPECT_EQ(f.Read(13, false, &IsDown), 1);
  down[13] = false;
  // No StartFrame has happened since the key was released, so the count of 1 stands.
  EXPECT_EQ(f.Read(13, false, &IsDown), 1);
  f.StartFrame();
  EXPECT_EQ(f.Read(13, false, &IsDown), 0);
}

TEST(KeyFrame, DesignModePollsEveryRead) {
  TKeyFrame f;
  for (bool& d : down) d = false;
  down[32] = true;
  f.StartFrame();
  // In design mode every Read polls and counts again, so two reads in one frame give 1 and then 2.
  EXPECT_EQ(f.Read(32, true, &IsDown), 1);
  EXPECT_EQ(f.Read(32, true, &IsDown), 2);
}

TEST(KeyFrame, KeyCodesOfArguments) {
  struct Case {
    float value;
    int code;
  } cases[] = {{65.9f, 65},
               {65.0f, 65},
               {0.5f, 0},
               {-0.5f, 0},
               {255.0f, 255},
               {255.5f, 255},
               {256.0f, 0},
               {300.0f, 0},
               {-1.0f, 0},
               {1e30f, 0},
               {-1e30f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 0}};
  // Values are truncated toward zero, and only results in 0..255 are kept. Anything else,
  // including NaN and infinity, gives 0.
  for (const Case& c : cases) EXPECT_EQ(KeyCodeOf(c.value), c.code) << c.value;
}

int joystickFrames = 0;
TEST(KeyFrame, ANewFrameTellsTheJoystick) {
  KeyFrameHooks().joystickFrame = [] { ++joystickFrames; };
  TKeyFrame f;
  f.StartFrame();
  f.StartFrame();
  // Removes the hook so that later tests run without it.
  KeyFrameHooks().joystickFrame = nullptr;
  EXPECT_EQ(joystickFrames, 2);
}

}  // namespace
}  // namespace belno::natives
