// The main window's mouse rules: presses, moves and releases turn into script globals
// and into calls of script methods.
//
// The engine keeps its own button state (which buttons are held), so it needs no window:
// the window's events, an input file or a test drive it alike. What it does to the rest
// of the system goes through TMouseHooks; an unset hook does nothing (an unset hit test
// hits nothing).
//
// Positions are game coordinates: a full-screen window subtracts its picture offset
// before calling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace belno {
struct TInstance;
}

namespace belno::ui {

enum class TMouseButton { Left, Right };

// What the rules depend on at the moment of an event.
struct TMouseContext {
  bool designMode = false;
  bool booting = false;
  bool booted = true;
  bool noPage = false;
  double nowMs = 0;  // the time of the event
};

struct TMouseHooks {
  // The owners of the sprites under the 1 x 1 rectangle at (x, y), each once, in list order.
  std::function<std::vector<TInstance*>(int32_t x, int32_t y)> hitTest;
  std::function<void(const std::string& source)> eval;           // a snippet of script source
  std::function<void(std::string_view name, int32_t v)> setInt;  // writes a global
  std::function<void(std::string_view name, TInstance* obj)> setObject;
  std::function<void()> runPass;     // one pass of the frame loop, at once (a drag)
  std::function<void()> singleStep;  // one single step of the debugger (design mode)
  std::function<void(int32_t x, int32_t y)> popupMenu;  // the design-mode object menu
};

class TMouse {
 public:
  static constexpr int32_t kDragPress = -10;   // PressX, PressY while dragging
  static constexpr double kMoveGapMs = 1000;   // a longer pause restarts the drag origin
  static constexpr int32_t kDesignGrid = 8;    // design mode rounds positions down to it
  static constexpr int32_t kMenuDistance = 8;  // a right click within it opens the menu

  TMouseHooks& Hooks() { return hooks_; }

  void Press(int32_t x, int32_t y, TMouseButton button, const TMouseContext& c);
  void Move(int32_t x, int32_t y, const TMouseContext& c);
  void Release(int32_t x, int32_t y, TMouseButton button, const TMouseContext& c);

  bool LeftDown() const { return leftDown_; }
  bool RightDown() const { return rightDown_; }
  int32_t PrevX() const { return prevX_; }
  int32_t PrevY() const { return prevY_; }
  int32_t PressX() const { return pressX_; }
  int32_t PressY() const { return pressY_; }
  bool RightPressed() const { return rightPressed_; }

  // Forgets the buttons (the window lost them, a new run starts).
  void Reset();

 private:
  void SetInt(std::string_view name, int32_t v) {
    if (hooks_.setInt) hooks_.setInt(name, v);
  }
  void Eval(const std::string& source) {
    if (hooks_.eval) hooks_.eval(source);
  }
  void SingleStep() {
    if (hooks_.singleStep) hooks_.singleStep();
  }

  TMouseHooks hooks_;
  bool leftDown_ = false, rightDown_ = false;
  int32_t prevX_ = 0, prevY_ = 0;
  double lastMoveTime_ = 0;
  bool moved_ = false;  // no move seen yet: the first one starts the drag origin
  int32_t pressX_ = 0, pressY_ = 0;
  bool rightPressed_ = false;
};

// Rounds down to a multiple of `grid` (toward minus infinity).
int32_t RoundDownTo(int32_t v, int32_t grid);

}  // namespace belno::ui
