#include "ui/window_natives.h"

#include "ui/screen_form.h"
#include "vm/native.h"
#include "vm/value_ops.h"

namespace belno::ui {
namespace {

// _n_setSize(w, h, resizable): a size the game asks for; resizable lets the window's
// size lead again.
void SetSize(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 3) return;
  MainForm().AskSize(ValueToInt(NativeArg(receiver, 1)), ValueToInt(NativeArg(receiver, 2)),
                     ValueIsTrue(NativeArg(receiver, 3)));
}

void SetPos(TValue* receiver, int32_t argc, int32_t) {
  if (argc < 2) return;
  MainForm().SetPosition(ValueToInt(NativeArg(receiver, 1)), ValueToInt(NativeArg(receiver, 2)));
}

const natives::TNativeBinding kWindowNatives[] = {
    {"_n_setSize", &SetSize},
    {"_n_setPos", &SetPos},
};

}  // namespace

std::span<const natives::TNativeBinding> WindowNatives() {
  return kWindowNatives;
}

void RegisterWindowNatives() {
  natives::BindNatives(natives::KernelClass("classes.scr.Window"), "Window", kWindowNatives);
}

}  // namespace belno::ui
