/*
 * Keeps the down state of every virtual-key code from two sources, window-system events and an
 * input script, plus the press bookkeeping that lets a step see short clicks. Events go
 * ApplyInputEvent, then ApplyScancode or ApplyButton, which drop events that do not change a
 * physical key's state, then Hold, which counts holders per code and records each press through
 * NotePress. StartKeyFrame, once per step, turns the presses gathered since the last frame into
 * latches that ReadKeyDown consumes one read at a time. All state lives in file-scope arrays
 * shared by these functions.
 */
#include "platform/keyboard.h"

#include <SDL.h>

#include <array>

namespace belno::platform {
namespace {

// Keys held through the window system: for each code, how many physical keys or
// buttons holding it are down (left and right Shift both hold 16). Physical keys are
// remembered so that auto-repeat and stray releases cannot unbalance the counts.
std::array<uint8_t, kKeyCodes> heldBySystem{};
// Last known state of each physical key; an event that does not change it is dropped, so an
// auto-repeated key-down never adds a second holder.
std::array<bool, SDL_NUM_SCANCODES> scancodeDown{};
// Indexed by SDL button number; ApplyButton rejects 0, so only 1 to 7 are tracked.
std::array<bool, 8> buttonDown{};
// Keys held by the input script.
std::array<bool, kKeyCodes> heldByScript{};
// Pressed since the last input frame began; pressed before it began and not read yet;
// the number of presses so far.
std::array<bool, kKeyCodes> pressedSinceFrame{};
// A copy of pressedSinceFrame taken by StartKeyFrame; ReadKeyDown clears a code's entry when it
// reads it.
std::array<bool, kKeyCodes> latched{};
// Counted from both sources by NotePress and never reset, not even by ReleaseAllKeys.
std::array<uint32_t, kKeyCodes> presses{};

// The one place a press is recorded, shared by Hold and SetKeyDown, so both sources count toward
// KeyPresses and the frame latches.
void NotePress(size_t i) {
  pressedSinceFrame[i] = true;
  ++presses[i];
}

// Code 0, which the mapping functions return for keys without a code, is ignored. Example: left
// then right Shift down makes heldBySystem[16] 2; releasing left leaves 1, so Shift stays down
// until both are up. A release at zero is not counted below it.
void Hold(int code, bool down) {
  if (code <= 0 || code >= kKeyCodes) return;
  uint8_t& n = heldBySystem[static_cast<size_t>(code)];
  if (down) {
    NotePress(static_cast<size_t>(code));
    ++n;
  } else if (n > 0) {
    --n;
  }
}

// Scancode 0 is rejected along with out-of-range values; a modifier holds both of its codes, so
// each one is counted.
void ApplyScancode(int scancode, bool down) {
  if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return;
  bool& was = scancodeDown[static_cast<size_t>(scancode)];
  if (was == down) return;  // auto-repeat, or a release without a press
  was = down;
  uint8_t codes[2];
  const int n = VirtualKeysOfScancode(scancode, codes);
  for (int i = 0; i < n; ++i) Hold(codes[i], down);
}

// Same change-only filter as ApplyScancode, for mouse buttons.
void ApplyButton(int button, bool down) {
  if (button <= 0 || button >= static_cast<int>(buttonDown.size())) return;
  bool& was = buttonDown[static_cast<size_t>(button)];
  if (was == down) return;
  was = down;
  Hold(VirtualKeyOfMouseButton(button), down);
}

// The physical states are cleared too, so a release that still arrives after focus loss matches
// the stored state and is dropped instead of lowering a count. Script holds and pending presses
// are kept.
void ReleaseSystemKeys() {
  heldBySystem.fill(0);
  scancodeDown.fill(false);
  buttonDown.fill(false);
}

}  // namespace

bool IsKeyDown(int code) {
  if (code < 0 || code >= kKeyCodes) return false;
  const size_t i = static_cast<size_t>(code);
  return heldByScript[i] || heldBySystem[i] > 0;
}

// Example: a click that goes down and up between two steps sets pressedSinceFrame and leaves the
// count at 0; the next StartKeyFrame latches it, the first read returns true and clears the latch,
// and a second read in the same step returns false. A read clears the latch even when the key is
// also down now.
bool ReadKeyDown(int code) {
  if (code < 0 || code >= kKeyCodes) return false;
  const size_t i = static_cast<size_t>(code);
  const bool down = IsKeyDown(code) || latched[i];
  latched[i] = false;
  return down;
}

// Overwrites every latch, so a press latched last frame and not read is lost here.
void StartKeyFrame() {
  latched = pressedSinceFrame;
  pressedSinceFrame.fill(false);
}

uint32_t KeyPresses(int code) {
  if (code < 0 || code >= kKeyCodes) return 0;
  return presses[static_cast<size_t>(code)];
}

// A press is counted only on a change from up to down, so calling this twice with true counts
// once.
void SetKeyDown(int code, bool down) {
  if (code < 0 || code >= kKeyCodes) return;
  const size_t i = static_cast<size_t>(code);
  if (down && !heldByScript[i]) NotePress(i);
  heldByScript[i] = down;
}

void ApplyInputEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      ApplyScancode(event.key.keysym.scancode, event.type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ApplyButton(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_WINDOWEVENT:
      // Only focus loss is handled among window events; script holds are untouched.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseSystemKeys();
      break;
    default:
      break;
  }
}

// Unlike ReleaseSystemKeys, this also drops script holds and every pending press and latch.
void ReleaseAllKeys() {
  ReleaseSystemKeys();
  heldByScript.fill(false);
  pressedSinceFrame.fill(false);
  latched.fill(false);
}

// Relies on SDL numbering letters, digits 1 to 9, F1 to F12, F13 to F24 and keypad 1 to 9 as
// contiguous runs, so each run maps by offset. `out` must have room for two codes even when one is
// written.
int VirtualKeysOfScancode(int scancode, uint8_t out[2]) {
  auto one = [&](int code) {
    out[0] = static_cast<uint8_t>(code);
    return 1;
  };
  // Arguments come side-specific first, but the plain modifier is written to out[0]; the order of
  // Hold calls follows out.
  auto two = [&](int side, int plain) {
    out[0] = static_cast<uint8_t>(plain);
    out[1] = static_cast<uint8_t>(side);
    return 2;
  };
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return one('A' + (scancode - SDL_SCANCODE_A));
  // SDL orders the digit row 1..9, 0.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return one('1' + (scancode - SDL_SCANCODE_1));
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
    return one(112 + (scancode - SDL_SCANCODE_F1));
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
    return one(124 + (scancode - SDL_SCANCODE_F13));
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
    return one(97 + (scancode - SDL_SCANCODE_KP_1));
  // Digit 0 and keypad 0 are here because they come after 9 in SDL's order; three different Enter
  // keys all map to 13.
  switch (scancode) {
    case SDL_SCANCODE_0:
      return one('0');
    case SDL_SCANCODE_KP_0:
      return one(96);
    case SDL_SCANCODE_BACKSPACE:
      return one(8);
    case SDL_SCANCODE_TAB:
      return one(9);
    case SDL_SCANCODE_CLEAR:
      return one(12);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER:
      return one(13);
    case SDL_SCANCODE_LSHIFT:
      return two(160, 16);
    case SDL_SCANCODE_RSHIFT:
      return two(161, 16);
    case SDL_SCANCODE_LCTRL:
      return two(162, 17);
    case SDL_SCANCODE_RCTRL:
      return two(163, 17);
    case SDL_SCANCODE_LALT:
      return two(164, 18);
    case SDL_SCANCODE_RALT:
      return two(165, 18);
    case SDL_SCANCODE_PAUSE:
      return one(19);
    case SDL_SCANCODE_CAPSLOCK:
      return one(20);
    case SDL_SCANCODE_ESCAPE:
      return one(27);
    case SDL_SCANCODE_SPACE:
      return one(32);
    case SDL_SCANCODE_PAGEUP:
      return one(33);
    case SDL_SCANCODE_PAGEDOWN:
      return one(34);
    case SDL_SCANCODE_END:
      return one(35);
    case SDL_SCANCODE_HOME:
      return one(36);
    case SDL_SCANCODE_LEFT:
      return one(37);
    case SDL_SCANCODE_UP:
      return one(38);
    case SDL_SCANCODE_RIGHT:
      return one(39);
    case SDL_SCANCODE_DOWN:
      return one(40);
    case SDL_SCANCODE_PRINTSCREEN:
      return one(44);
    case SDL_SCANCODE_INSERT:
      return one(45);
    case SDL_SCANCODE_DELETE:
      return one(46);
    case SDL_SCANCODE_LGUI:
      return one(91);
    case SDL_SCANCODE_RGUI:
      return one(92);
    case SDL_SCANCODE_APPLICATION:
      return one(93);
    case SDL_SCANCODE_KP_MULTIPLY:
      return one(106);
    case SDL_SCANCODE_KP_PLUS:
      return one(107);
    case SDL_SCANCODE_KP_MINUS:
      return one(109);
    case SDL_SCANCODE_KP_PERIOD:
      return one(110);
    case SDL_SCANCODE_KP_DIVIDE:
      return one(111);
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return one(144);
    case SDL_SCANCODE_SCROLLLOCK:
      return one(145);
    case SDL_SCANCODE_SEMICOLON:
      return one(186);
    case SDL_SCANCODE_EQUALS:
      return one(187);
    case SDL_SCANCODE_COMMA:
      return one(188);
    case SDL_SCANCODE_MINUS:
      return one(189);
    case SDL_SCANCODE_PERIOD:
      return one(190);
    case SDL_SCANCODE_SLASH:
      return one(191);
    case SDL_SCANCODE_GRAVE:
      return one(192);
    case SDL_SCANCODE_LEFTBRACKET:
      return one(219);
    case SDL_SCANCODE_BACKSLASH:
      return one(220);
    case SDL_SCANCODE_RIGHTBRACKET:
      return one(221);
    case SDL_SCANCODE_APOSTROPHE:
      return one(222);
    case SDL_SCANCODE_NONUSBACKSLASH:
      return one(226);
    // Nothing is written to `out`, and ApplyScancode then holds no code.
    default:
      return 0;
  }
}

// Any other button gives 0, which Hold ignores.
int VirtualKeyOfMouseButton(int button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    case SDL_BUTTON_X1:
      return 5;
    case SDL_BUTTON_X2:
      return 6;
    default:
      return 0;
  }
}

}  // namespace belno::platform
