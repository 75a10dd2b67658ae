// The natives through which scripts see resources: the kernel classes BuiltInResource
// (the wrapper every resource gets) and "classes.customres.CustomResource" (the base of
// custom resource classes).
//
// Their first argument is the host reference to the resource that the wrapper or the
// custom object holds; a reference that names no live resource is treated as none.
#pragma once

#include <span>

#include "natives/native_binding.h"

namespace belno {

std::span<const natives::TNativeBinding> BuiltInResourceNatives();
std::span<const natives::TNativeBinding> CustomResourceNatives();

void RegisterCustomResourceNatives();   // "classes.customres.CustomResource"
void RegisterBuiltInResourceNatives();  // "BuiltInResource"

}  // namespace belno
