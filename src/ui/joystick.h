// Joysticks as the JoyStick natives read them.
//
// TJoystickInputs is what the platform reports for the first two sticks: whether each
// answers, its axes mapped to 0..65535 and 32 buttons. The window's event loop fills it
// from the joystick devices, an input file fills it in headless runs; it changes only
// between steps, so a run can be recorded and replayed exactly.
//
// TJoystick polls those inputs at most once per polling period (the key frame's), keeps
// the last answer of either stick, widens its calibration to the range seen and counts
// how many polls a direction or button has been held.
#pragma once

#include <array>
#include <cstdint>

namespace belno::ui {

inline constexpr int kSticks = 2;
inline constexpr int kStickButtons = 32;

struct TJoyReading {
  bool present = false;  // a stick that does not answer keeps the engine's last reading
  int32_t x = 32768, y = 32768;
  uint32_t buttons = 0;
  bool operator==(const TJoyReading&) const = default;
};

class TJoystickInputs {
 public:
  TJoyReading& Stick(int stick) { return sticks_[Index(stick)]; }
  const TJoyReading& Stick(int stick) const { return sticks_[Index(stick)]; }
  void SetAxes(int stick, int32_t x, int32_t y);  // marks the stick present; clamps to 0..65535
  void SetButton(int stick, int button, bool down);
  void Detach(int stick);  // the stick stops answering
  static int Index(int stick) { return stick == 1 ? 1 : 0; }

 private:
  std::array<TJoyReading, kSticks> sticks_{};
};

enum class TJoyDirection { Left, Right, Up, Down };

class TJoystick {
 public:
  static constexpr int32_t kInitialMin = 20000;
  static constexpr int32_t kInitialMax = 45000;

  explicit TJoystick(const TJoystickInputs& inputs) : inputs_(inputs) {}

  // A new polling period: every stick may be polled again.
  void StartFrame() { polled_.fill(false); }
  // Reads the stick unless it was read in this period.
  void Poll(int stick);

  int32_t X(int stick);
  int32_t Y(int stick);
  // The direction's counter: one more while its flag is set, else 0.
  int32_t Direction(int stick, TJoyDirection d);
  // The button's counter, updated only by the first poll of the stick in this period.
  int32_t Button(int button, int stick);

  // The stick and button numbers scripts give: the value mod 2 and mod 32, never negative.
  static int StickOf(int32_t v);
  static int ButtonOf(int32_t v);

  int32_t MinX() const { return minX_; }
  int32_t MaxX() const { return maxX_; }

  void Reset();

 private:
  struct Stick {
    bool left = false, right = false, up = false, down = false;
    std::array<int32_t, 4> dirCount{};
    std::array<int32_t, kStickButtons> buttonCount{};
  };

  const TJoystickInputs& inputs_;
  std::array<bool, kSticks> polled_{};
  int32_t joyX_ = 0, joyY_ = 0;
  uint32_t joyButtons_ = 0;
  int32_t minX_ = kInitialMin, maxX_ = kInitialMax, minY_ = kInitialMin, maxY_ = kInitialMax;
  std::array<Stick, kSticks> sticks_{};
};

}  // namespace belno::ui
