// The natives of the kernel class System, and Char's generator-attribute native.
#pragma once

#include <span>

#include "natives/native_binding.h"

namespace belno::natives {

// System, in registration order: _n_exit, _n_openIDE, _n_version.
std::span<const TNativeBinding> SystemNatives();
// classes.game.Char: _changeAttr.
std::span<const TNativeBinding> CharNatives();

// Bind them to "System" and "classes.game.Char".
void RegisterSystemNatives();
void RegisterCharNatives();

}  // namespace belno::natives
