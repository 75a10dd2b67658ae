// The math natives of the root class Object (classes.lang.Object): every object can
// call them.
#pragma once

#include <span>

#include "natives/native_binding.h"

namespace belno::natives {

// In registration order: getTime, _n_randomize, rnd, sin, cos, angle, dist, trunc,
// floor, sqrt, valueOf.
std::span<const TNativeBinding> MathNatives();

// Binds them to ObjectClass.
void RegisterMathNatives();

}  // namespace belno::natives
