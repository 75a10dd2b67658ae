/*
 * Turns raw stick readings into the values the JoyStick natives return. TJoystickInputs holds the
 * latest clamped reading for each stick. TJoystick::Poll copies a reading at most once per period,
 * since StartFrame clears polled_. It updates the shared last X, Y and buttons, widens the
 * calibration range and recomputes that stick's direction flags. Direction and Button turn those
 * flags into hold counters through Bump.
 */
#include "ui/joystick.h"

#include <algorithm>

namespace belno::ui {
namespace {

// Counts up while held, stopping at INT32_MAX, and drops to 0 on release: holding for three calls
// gives 1, 2, 3, and the next release gives 0.
int32_t Bump(int32_t& counter, bool held) {
  counter = held ? (counter < INT32_MAX ? counter + 1 : counter) : 0;
  return counter;
}

}  // namespace

void TJoystickInputs::SetAxes(int stick, int32_t x, int32_t y) {
  TJoyReading& s = Stick(stick);
  s.present = true;
  s.x = std::clamp(x, 0, 65535);
  s.y = std::clamp(y, 0, 65535);
}

void TJoystickInputs::SetButton(int stick, int button, bool down) {
  // A button outside 0..31 is ignored, which also avoids a shift of 32 or more.
  if (button < 0 || button >= kStickButtons) return;
  TJoyReading& s = Stick(stick);
  s.present = true;
  const uint32_t bit = uint32_t{1} << button;
  s.buttons = down ? (s.buttons | bit) : (s.buttons & ~bit);
}

void TJoystickInputs::Detach(int stick) {
  Stick(stick) = TJoyReading{};
}

int TJoystick::StickOf(int32_t v) {
  // C++ % keeps the sign of the dividend, so kSticks is added before the second %: -3 % 2 = -1,
  // then +2 gives 1, then % 2 gives 1.
  return static_cast<int>(((v % kSticks) + kSticks) % kSticks);
}

int TJoystick::ButtonOf(int32_t v) {
  return static_cast<int>(((v % kStickButtons) + kStickButtons) % kStickButtons);
}

void TJoystick::Reset() {
  // Reset also returns the calibration to the initial 20000..45000 range.
  polled_.fill(false);
  joyX_ = joyY_ = 0;
  joyButtons_ = 0;
  minX_ = minY_ = kInitialMin;
  maxX_ = maxY_ = kInitialMax;
  sticks_.fill(Stick{});
}

void TJoystick::Poll(int stick) {
  const int i = StickOf(stick);
  if (polled_[i]) return;
  polled_[i] = true;
  const TJoyReading& r = inputs_.Stick(i);
  // polled_ stays true even for an absent stick, so it is not read again in this period.
  if (!r.present) return;  // the last reading and flags stay
  // X, Y and buttons are shared by both sticks: the last present stick that was polled sets them.
  joyX_ = r.x;
  joyY_ = r.y;
  joyButtons_ = r.buttons;
  // The calibration range only ever widens.
  maxX_ = std::max(maxX_, r.x);
  minX_ = std::min(minX_, r.x);
  maxY_ = std::max(maxY_, r.y);
  minY_ = std::min(minY_, r.y);
  // The dead zone is the middle half of the range seen so far.
  const int32_t cx = (maxX_ + minX_) / 2, cy = (maxY_ + minY_) / 2;
  Stick& s = sticks_[i];
  s.left = r.x < (minX_ + cx) / 2;
  s.right = r.x > (maxX_ + cx) / 2;
  s.up = r.y < (minY_ + cy) / 2;
  s.down = r.y > (maxY_ + cy) / 2;
}

int32_t TJoystick::X(int stick) {
  Poll(stick);
  return joyX_;
}

int32_t TJoystick::Y(int stick) {
  Poll(stick);
  return joyY_;
}

int32_t TJoystick::Direction(int stick, TJoyDirection d) {
  const int i = StickOf(stick);
  Poll(i);
  Stick& s = sticks_[i];
  const bool flags[] = {s.left, s.right, s.up, s.down};
  const int k = static_cast<int>(d);
  // Bumps on every call, even in a period where Poll returned early.
  return Bump(s.dirCount[k], flags[k]);
}

int32_t TJoystick::Button(int button, int stick) {
  const int i = StickOf(stick);
  const int b = ButtonOf(button);
  int32_t& count = sticks_[i].buttonCount[b];
  // Only the call that performs the stick's first poll in a period bumps the counter; later calls
  // in the same period return the stored count.
  if (polled_[i]) return count;
  Poll(i);
  return Bump(count, (joyButtons_ >> b) & 1u);
}

}  // namespace belno::ui
