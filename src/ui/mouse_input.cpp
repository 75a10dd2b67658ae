/*
 * Turns mouse presses, moves and releases into script evaluations and global variables. TMouse
 * keeps the button states, the previous position and the press position between calls. Each call
 * receives a TMouseContext that gates it on boot state, page state and design mode. Press runs
 * mouseDown on each hit-test owner or onDown on the global handler. Move sets the $mouse globals
 * during a drag and runs a pass. Release may open a design-mode menu and then calls inspect on the
 * current selection.
 */
#include "ui/mouse_input.h"

#include <cstdlib>

namespace belno::ui {

// Rounds toward minus infinity to a multiple of grid: with grid 8, 13 gives 8, -5 gives -5+5-8 =
// -8, and -8 stays -8.
int32_t RoundDownTo(int32_t v, int32_t grid) {
  const int32_t r = v % grid;
  return r < 0 ? v - r - grid : v - r;
}

void TMouse::Reset() {
  leftDown_ = rightDown_ = false;
  rightPressed_ = false;
}

void TMouse::Press(int32_t x, int32_t y, TMouseButton button, const TMouseContext& c) {
  // Until start-up has finished there is no kernel to run the snippets.
  if (c.booting || !c.booted) return;
  if (button == TMouseButton::Left) leftDown_ = true;
  if (button == TMouseButton::Right) {
    rightDown_ = true;
    pressX_ = x;
    pressY_ = y;
    rightPressed_ = true;
  }
  // The text ends in ");", which closes the call that each Eval string opens, for example
  // "10,20,1,0);".
  const std::string args = std::to_string(x) + "," + std::to_string(y) + "," +
                           (leftDown_ ? "1" : "0") + "," + (rightDown_ ? "1" : "0") + ");";
  // Without a hitTest hook, the global handler always gets the press.
  const std::vector<TInstance*> owners =
      hooks_.hitTest ? hooks_.hitTest(x, y) : std::vector<TInstance*>();
  if (owners.empty()) {
    Eval("$_tmp_cur_select=0;if ($_mouse_event) $_mouse_event.onDown (" + args);
  } else {
    for (TInstance* owner : owners) {
      // $_tmp_cur_select is set to each owner in turn, so each owner receives its own mouseDown
      // call.
      if (hooks_.setObject) hooks_.setObject("$_tmp_cur_select", owner);
      Eval("$_tmp_cur_select.mouseDown(" + args);
    }
  }
  if (c.designMode) SingleStep();
}

void TMouse::Move(int32_t x, int32_t y, const TMouseContext& c) {
  if (c.noPage || !c.booted) return;
  // On the first move, or after a gap longer than kMoveGapMs, the previous position jumps to the
  // current one, so an old position never becomes the start of a drag.
  if (!moved_ || c.nowMs - lastMoveTime_ > kMoveGapMs) {
    prevX_ = x;
    prevY_ = y;
  }
  if (c.designMode) {
    x = RoundDownTo(x, kDesignGrid);
    y = RoundDownTo(y, kDesignGrid);
    SetInt("$mouseX", x);
    SetInt("$mouseY", y);
  }
  // With no button down, the press point follows the cursor and any earlier right press is
  // forgotten.
  if (!leftDown_ && !rightDown_) {
    pressX_ = x;
    pressY_ = y;
    rightPressed_ = false;
  } else {
    // While a button is held, the press point is set to kDragPress.
    pressX_ = pressY_ = kDragPress;
    if (x != prevX_ || y != prevY_) {
      if (!c.designMode) {
        SetInt("$mouseX", x);
        SetInt("$mouseY", y);
      }
      SetInt("$mouseSX", prevX_);
      SetInt("$mouseSY", prevY_);
      SetInt("$leftButton", leftDown_ ? 1 : 0);
      SetInt("$rightButton", rightDown_ ? 1 : 0);
      if (c.designMode) {
        SingleStep();
        SingleStep();
      } else if (hooks_.runPass) {
        hooks_.runPass();
      }
    }
  }
  prevX_ = x;
  prevY_ = y;
  lastMoveTime_ = c.nowMs;
  moved_ = true;
}

void TMouse::Release(int32_t x, int32_t y, TMouseButton button, const TMouseContext& c) {
  if (c.booting || !c.booted) return;
  if (button == TMouseButton::Left) leftDown_ = false;
  if (button == TMouseButton::Right) {
    rightDown_ = false;
    const bool near =
        std::abs(int64_t{x} - pressX_) + std::abs(int64_t{y} - pressY_) <= kMenuDistance;
    // In design mode the menu opens when no right press was recorded or the release is within
    // kMenuDistance of the press point.
    if (c.designMode && (!rightPressed_ || near) && hooks_.popupMenu) hooks_.popupMenu(x, y);
  }
  rightPressed_ = false;
  // Runs on every release of either button.
  Eval("if ($_tmp_cur_select) $_tmp_cur_select.inspect();");
  if (c.designMode) SingleStep();
}

}  // namespace belno::ui
