// The keyboard and mouse-button state that scripts read through getkey.
//
// Keys are named by the virtual-key codes scripts use (1, 2 and 4 the mouse buttons,
// 8 Backspace, 13 Enter, 16 Shift, 37-40 the arrows, 65-90 the letters, 112-123 F1-F12,
// ...). The state is "is the key down now", like an asynchronous key-state query: the
// event loop updates it from the window system's keyboard and mouse events, and
// headless runs set it directly from their input script. Both feed the same array, so
// a key counts as down while either source holds it.
#pragma once

#include <cstdint>

union SDL_Event;

namespace belno::platform {

inline constexpr int kKeyCodes = 256;

// Whether the key is down now; codes outside 0-255 are never down.
bool IsKeyDown(int code);

// Whether the key is down now or was pressed before the current input frame began (and
// not read since): a press and its release that both come between two steps (a click
// shorter than a step) are seen by the step after them, once. getkey reads keys this way.
bool ReadKeyDown(int code);

// A new input frame (once a step, before the step's reads): presses made since the last
// one become readable, presses that the step before did not read are dropped.
void StartKeyFrame();

// How many times the key went down so far, from either source (wraps around); the
// recorder compares it between steps to see presses that were released again.
uint32_t KeyPresses(int code);

// Sets a key from an input script (or a test), independent of the window system.
void SetKeyDown(int code, bool down);

// Updates the state from one window-system event (key and mouse-button presses and
// releases). Losing the input focus lets go of every key held through the window
// system, since their releases will not arrive. Other events are ignored.
void ApplyInputEvent(const SDL_Event& event);

// Releases every key, from both sources, and forgets presses not read yet.
void ReleaseAllKeys();

// The virtual-key codes of a window-system key (by scancode): up to two codes, since
// a left or right modifier is also the plain modifier (left Shift is 160 and 16).
// Returns how many codes it wrote; 0 for keys without a code.
int VirtualKeysOfScancode(int scancode, uint8_t out[2]);

// The virtual-key code of a mouse button (SDL numbering); 0 for none.
int VirtualKeyOfMouseButton(int button);

}  // namespace belno::platform
