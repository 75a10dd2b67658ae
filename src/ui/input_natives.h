// The program's mouse and joysticks, and the natives of the kernel classes MouseManager
// and JoyStick.
#pragma once

#include <functional>
#include <span>

#include "natives/native_binding.h"
#include "ui/joystick.h"
#include "ui/mouse_input.h"

namespace belno::ui {

TMouse& MainMouse();
TJoystickInputs& JoystickInputs();
TJoystick& MainJoystick();

// What the MouseManager natives do to the system cursor; the screen window fills these
// in. Positions are game coordinates. Unset (no window): the natives do nothing, and
// refreshXY reads the last position the mouse rules saw.
struct TCursorHooks {
  std::function<void(int32_t x, int32_t y)> moveTo;
  std::function<void(bool show)> show;
  std::function<bool(int32_t& x, int32_t& y)> position;
};
TCursorHooks& CursorHooks();

std::span<const natives::TNativeBinding> MouseManagerNatives();
std::span<const natives::TNativeBinding> JoyStickNatives();
void RegisterMouseManagerNatives();
// Also makes every new key frame a new polling period of the joysticks.
void RegisterJoyStickNatives();

}  // namespace belno::ui
