/*
 * Implements the MouseManager and JoyStick natives, and holds lazily built singletons for the
 * mouse, the joystick inputs, the joystick and the cursor hooks. The mouse natives act through
 * CursorHooks and do nothing where a hook is unset; refreshXY writes a position into $mouseX and
 * $mouseY. The joystick natives reduce the script's stick number with StickOf and read
 * MainJoystick, which polls JoystickInputs. RegisterJoyStickNatives also hooks the key frame so
 * that each frame starts a new polling period.
 */
#include "ui/input_natives.h"

#include "natives/key_frame.h"
#include "vm/globals.h"
#include "vm/native.h"
#include "vm/value_ops.h"

namespace belno::ui {
namespace {

const TValue* Arg(TValue* receiver, int32_t argc, int32_t i) {
  // An argument beyond argc reads as a static null value, so callers never index past the
  // arguments that were passed.
  static const TValue kNull = TValue::Null();
  return i <= argc ? NativeArg(receiver, i) : &kNull;
}
int32_t IntArg(TValue* receiver, int32_t argc, int32_t i) {
  return ValueToInt(Arg(receiver, argc, i));
}

void MoveCursor(TValue* receiver, int32_t argc, int32_t) {
  // Argument 1 is not read; arguments 2 and 3 are the x and y passed to moveTo.
  if (argc < 3) return;
  if (CursorHooks().moveTo)
    CursorHooks().moveTo(IntArg(receiver, argc, 2), IntArg(receiver, argc, 3));
}

void ShowCursor(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 2) return;
  if (CursorHooks().show) CursorHooks().show(ValueIsTrue(Arg(receiver, argc, 2)));
}

void RefreshXY(TValue*, int32_t argc, int32_t) {
  if (argc < 1) return;
  int32_t x = MainMouse().PrevX(), y = MainMouse().PrevY();
  // The position hook overwrites x and y; if it returns false the globals are left unchanged.
  // Without a hook, the mouse's last seen position is used.
  if (CursorHooks().position && !CursorHooks().position(x, y)) return;
  const TValue vx = TValue::Int(x), vy = TValue::Int(y);
  SetGlobal("$mouseX", &vx);
  SetGlobal("$mouseY", &vy);
}

void GetX(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 1) return;
  // StickOf reduces any value to 0 or 1: -1 gives 1, and 4 gives 0.
  StoreInt(receiver, MainJoystick().X(TJoystick::StickOf(IntArg(receiver, argc, 1))));
}

void GetY(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 1) return;
  StoreInt(receiver, MainJoystick().Y(TJoystick::StickOf(IntArg(receiver, argc, 1))));
}

// One instantiation per direction, each chosen in the table below.
template <TJoyDirection D>
void Direction(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 1) return;
  StoreInt(receiver, MainJoystick().Direction(TJoystick::StickOf(IntArg(receiver, argc, 1)), D));
}

void GetButtons(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 2) return;
  // Argument 1 is the button and argument 2 the stick, matching Button(button, stick).
  StoreInt(receiver, MainJoystick().Button(IntArg(receiver, argc, 1), IntArg(receiver, argc, 2)));
}

const natives::TNativeBinding kMouseManagerNatives[] = {
    {"_n_moveCursor", &MoveCursor},
    {"_n_showCursor", &ShowCursor},
    {"_n_refreshXY", &RefreshXY},
};

const natives::TNativeBinding kJoyStickNatives[] = {
    {"_n_getX", &GetX},
    {"_n_getY", &GetY},
    {"_n_left", &Direction<TJoyDirection::Left>},
    {"_n_right", &Direction<TJoyDirection::Right>},
    {"_n_up", &Direction<TJoyDirection::Up>},
    {"_n_down", &Direction<TJoyDirection::Down>},
    {"_n_getButtons", &GetButtons},
};

}  // namespace

TMouse& MainMouse() {
  static TMouse mouse;
  return mouse;
}

TJoystickInputs& JoystickInputs() {
  static TJoystickInputs inputs;
  return inputs;
}

TJoystick& MainJoystick() {
  // Both are function statics, so JoystickInputs is built before the joystick that keeps a
  // reference to it.
  static TJoystick joystick(JoystickInputs());
  return joystick;
}

TCursorHooks& CursorHooks() {
  static TCursorHooks hooks;
  return hooks;
}

std::span<const natives::TNativeBinding> MouseManagerNatives() {
  return kMouseManagerNatives;
}

std::span<const natives::TNativeBinding> JoyStickNatives() {
  return kJoyStickNatives;
}

void RegisterMouseManagerNatives() {
  natives::BindNatives(natives::KernelClass("MouseManager"), "MouseManager", kMouseManagerNatives);
}

void RegisterJoyStickNatives() {
  // Each new key frame clears the joystick's polled flags, so the sticks are read again.
  natives::KeyFrameHooks().joystickFrame = [] { MainJoystick().StartFrame(); };
  natives::BindNatives(natives::KernelClass("JoyStick"), "JoyStick", kJoyStickNatives);
}

}  // namespace belno::ui
