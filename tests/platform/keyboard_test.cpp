/*
 * Tests how SDL keyboard, mouse and focus events are turned into the numeric key codes that
 * IsKeyDown answers for. It also tests the held-key state that those events share with SetKeyDown.
 * The state lives outside any object, so each test starts with ReleaseAllKeys.
 */
#include "platform/keyboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace belno::platform {
namespace {

// Builds a key press or release; repeat marks an auto-repeat press.
SDL_Event Key(SDL_Scancode code, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = code;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// Builds a mouse button press or release.
SDL_Event Button(int button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = static_cast<Uint8>(button);
  return e;
}

// Each listed scancode yields exactly one code. For example, A to Z give 65 to 90, keypad digits
// give 96 to 105, and both Enter keys give 13.
TEST(Keyboard, ScancodesMapToTheScriptKeyCodes) {
  struct Case {
    SDL_Scancode scancode;
    int code;
  } cases[] = {
      {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9},       {SDL_SCANCODE_RETURN, 13},
      {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_ESCAPE, 27},   {SDL_SCANCODE_SPACE, 32},
      {SDL_SCANCODE_PAGEUP, 33},   {SDL_SCANCODE_PAGEDOWN, 34}, {SDL_SCANCODE_END, 35},
      {SDL_SCANCODE_HOME, 36},     {SDL_SCANCODE_LEFT, 37},     {SDL_SCANCODE_UP, 38},
      {SDL_SCANCODE_RIGHT, 39},    {SDL_SCANCODE_DOWN, 40},     {SDL_SCANCODE_INSERT, 45},
      {SDL_SCANCODE_DELETE, 46},   {SDL_SCANCODE_0, 48},        {SDL_SCANCODE_1, 49},
      {SDL_SCANCODE_9, 57},        {SDL_SCANCODE_A, 65},        {SDL_SCANCODE_Z, 90},
      {SDL_SCANCODE_KP_0, 96},     {SDL_SCANCODE_KP_1, 97},     {SDL_SCANCODE_KP_9, 105},
      {SDL_SCANCODE_F1, 112},      {SDL_SCANCODE_F12, 123},     {SDL_SCANCODE_KP_PLUS, 107},
  };
  for (const Case& c : cases) {
    uint8_t out[2];
    ASSERT_EQ(VirtualKeysOfScancode(c.scancode, out), 1) << c.code;
    EXPECT_EQ(out[0], c.code) << SDL_GetScancodeName(c.scancode);
  }
  // Both sides of a modifier are also the plain modifier.
  uint8_t out[2];
  // A side-specific modifier writes two codes, with the shared modifier code first.
  ASSERT_EQ(VirtualKeysOfScancode(SDL_SCANCODE_RSHIFT, out), 2);
  EXPECT_EQ(out[0], 16);
  ASSERT_EQ(VirtualKeysOfScancode(SDL_SCANCODE_LCTRL, out), 2);
  EXPECT_EQ(out[0], 17);
  ASSERT_EQ(VirtualKeysOfScancode(SDL_SCANCODE_LALT, out), 2);
  EXPECT_EQ(out[0], 18);
  // An unknown scancode yields no codes. Mouse buttons map left to 1, right to 2 and middle to 4.
  EXPECT_EQ(VirtualKeysOfScancode(SDL_SCANCODE_UNKNOWN, out), 0);
  EXPECT_EQ(VirtualKeyOfMouseButton(SDL_BUTTON_LEFT), 1);
  EXPECT_EQ(VirtualKeyOfMouseButton(SDL_BUTTON_RIGHT), 2);
  EXPECT_EQ(VirtualKeyOfMouseButton(SDL_BUTTON_MIDDLE), 4);
}

// Holds are counted per code: repeats are ignored, and a release with nothing held cannot go below
// zero. A shared code such as 16 stays down while either side holds it, and here 160 and 161
// follow left and right Shift.
TEST(Keyboard, EventsHoldAndReleaseKeys) {
  ReleaseAllKeys();
  ApplyInputEvent(Key(SDL_SCANCODE_A, true));
  ApplyInputEvent(Key(SDL_SCANCODE_A, true, true));  // auto-repeat changes nothing
  EXPECT_TRUE(IsKeyDown(65));
  ApplyInputEvent(Key(SDL_SCANCODE_A, false));
  EXPECT_FALSE(IsKeyDown(65));
  ApplyInputEvent(Key(SDL_SCANCODE_A, false));  // a stray release cannot go below zero
  ApplyInputEvent(Key(SDL_SCANCODE_A, true));
  EXPECT_TRUE(IsKeyDown(65));
  ApplyInputEvent(Key(SDL_SCANCODE_A, false));

  // Shift stays down while either Shift key is held.
  ApplyInputEvent(Key(SDL_SCANCODE_LSHIFT, true));
  ApplyInputEvent(Key(SDL_SCANCODE_RSHIFT, true));
  ApplyInputEvent(Key(SDL_SCANCODE_LSHIFT, false));
  EXPECT_TRUE(IsKeyDown(16));
  EXPECT_FALSE(IsKeyDown(160));
  EXPECT_TRUE(IsKeyDown(161));
  ApplyInputEvent(Key(SDL_SCANCODE_RSHIFT, false));
  EXPECT_FALSE(IsKeyDown(16));

  ApplyInputEvent(Button(SDL_BUTTON_RIGHT, true));
  EXPECT_TRUE(IsKeyDown(2));
  ApplyInputEvent(Button(SDL_BUTTON_RIGHT, false));
  EXPECT_FALSE(IsKeyDown(2));
}

// Losing focus releases keys held through window events but not keys set through SetKeyDown. The
// two sources are tracked apart, so a key stays down while either one holds it.
TEST(Keyboard, LosingFocusReleasesWindowKeysButNotScriptedOnes) {
  ReleaseAllKeys();
  ApplyInputEvent(Key(SDL_SCANCODE_LEFT, true));
  SetKeyDown(39, true);
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  ApplyInputEvent(focus);
  EXPECT_FALSE(IsKeyDown(37));
  EXPECT_TRUE(IsKeyDown(39));
  // A key scripted and held through the window is down while either holds it.
  ApplyInputEvent(Key(SDL_SCANCODE_RIGHT, true));
  SetKeyDown(39, false);
  EXPECT_TRUE(IsKeyDown(39));
  ReleaseAllKeys();
  EXPECT_FALSE(IsKeyDown(39));
  // Codes outside 0 to 255 always read as up.
  EXPECT_FALSE(IsKeyDown(-1));
  EXPECT_FALSE(IsKeyDown(256));
}

}  // namespace
}  // namespace belno::platform
