/*
 * Holds the single key frame and the hook table as function-local statics, and implements the
 * per-frame polling that getkey relies on.
 */
#include "natives/key_frame.h"

#include <cmath>

#include "platform/keyboard.h"

namespace belno::natives {

TKeyFrameHooks& KeyFrameHooks() {
  static TKeyFrameHooks hooks;
  return hooks;
}

void TKeyFrame::StartFrame() {
  polled_.fill(false);
  platform::StartKeyFrame();
  if (KeyFrameHooks().joystickFrame) KeyFrameHooks().joystickFrame();
}

int32_t TKeyFrame::Read(int code, bool designMode, KeyDownProc isDown) {
  // An out-of-range code is read as key 0 rather than rejected.
  if (code < 0 || code >= kKeys) code = 0;
  const size_t k = static_cast<size_t>(code);
  if (designMode || !polled_[k]) {
    if (isDown(code)) {
      // Saturates at INT32_MAX, so a key held indefinitely never overflows.
      if (hold_[k] < INT32_MAX) ++hold_[k];
    } else {
      hold_[k] = 0;
    }
    polled_[k] = true;
  }
  return hold_[k];
}

void TKeyFrame::Reset() {
  // Unlike StartFrame, this also zeroes the hold counts.
  hold_.fill(0);
  polled_.fill(false);
}

TKeyFrame& KeyFrame() {
  static TKeyFrame frame;
  return frame;
}

int KeyCodeOf(float value) {
  // Compared as floats first: truncating a huge or not-a-number value is undefined.
  if (!(value > -1.0f && value < 256.0f)) return 0;
  const int k = static_cast<int>(std::trunc(value));
  return k < 0 || k > 255 ? 0 : k;
}

}  // namespace belno::natives
