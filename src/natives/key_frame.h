// The per-step key state behind getkey.
//
// For each key code 0-255 a hold counter and a polled-this-frame flag. The kernel's boot
// object starts a new input frame once a step (getkey with no argument); the first read
// of a key in a frame polls the platform state and counts the steps it has been held,
// later reads in the same frame give the same count. So a key held for three steps
// reads 1, 2, 3, and 0 on the step after its release.
#pragma once

#include <array>
#include <cstdint>

namespace belno::natives {

class TKeyFrame {
 public:
  static constexpr int kKeys = 256;
  using KeyDownProc = bool (*)(int code);

  // Clears every polled-this-frame flag (and the joystick's per-frame flags).
  void StartFrame();
  // The hold count of key `code` (0-255). A key not polled in this frame, or every key
  // in design mode, is polled through `isDown` first.
  int32_t Read(int code, bool designMode, KeyDownProc isDown);
  // Forgets every count and flag.
  void Reset();

 private:
  std::array<int32_t, kKeys> hold_{};
  std::array<bool, kKeys> polled_{};
};

// The program's one key frame, read by the getkey native.
TKeyFrame& KeyFrame();

// The key code getkey reads for an argument: the value truncated toward zero, or 0 when
// that lies outside 0-255 (not-a-number included).
int KeyCodeOf(float value);

// Called at every new input frame; the joystick natives clear their own per-frame
// polling flags here.
struct TKeyFrameHooks {
  void (*joystickFrame)() = nullptr;
};
TKeyFrameHooks& KeyFrameHooks();

}  // namespace belno::natives
