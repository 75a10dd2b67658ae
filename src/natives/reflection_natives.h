// The reflection natives of the root class Object (classes.lang.Object): an object's
// member variables by position and by name, and value-kind tests.
//
// Positions are the member slots of the receiver's class (inherited members first). A
// position outside the instance, or a receiver that is no object, reads null (name,
// value), -1 (index) or 0 (count) and writes nothing.
#pragma once

#include <span>

#include "natives/native_binding.h"

namespace belno::natives {

// In registration order: _n_getValueByIndex, _n_setValueByIndex, _n_getValueCount,
// _n_getValueName, _n_getValueIndex, isInt, isFloat.
std::span<const TNativeBinding> ReflectionNatives();

// Binds them to ObjectClass.
void RegisterReflectionNatives();

}  // namespace belno::natives
