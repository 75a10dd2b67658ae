// The natives of the kernel class Process (classes.lang.Process).
//
// A Process object keeps its process as a host value; every native but native_init
// takes it as argument 1. A value that names no live process (forged with TObject, or a
// process already freed) raises a run-time error instead of being used.
#pragma once

#include <span>

#include "natives/native_binding.h"

namespace belno::natives {

// In registration order: native_init, native_exec, native_suspend, native_halted,
// native_free, native_kill, native_proc_mark.
std::span<const TNativeBinding> ProcessNatives();

// Binds them to "classes.lang.Process".
void RegisterProcessNatives();

}  // namespace belno::natives
