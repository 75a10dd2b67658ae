// The natives of the kernel class Window: the main window's size and position.
#pragma once

#include <span>

#include "natives/native_binding.h"

namespace belno::ui {

std::span<const natives::TNativeBinding> WindowNatives();
void RegisterWindowNatives();

}  // namespace belno::ui
