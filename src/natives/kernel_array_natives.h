// The natives of the kernel class Array (classes.lang.Array).
//
// An Array keeps its elements in a host list of value cells (vm/value_list.h) held by
// its field "_x"; every native but native_init takes that list as argument 1. A list is
// checked before use: a value that names no live list (forged with TObject, or a list
// already freed) raises a run-time error instead of being read.
#pragma once

#include <cstdint>
#include <span>

#include "natives/native_binding.h"

namespace belno::natives {

// In registration order: native_add, _n_insert, native_init, native_get, native_set,
// native_size, native_free, native_delete, native_indexof, native_lightindexof, _n_pack.
std::span<const TNativeBinding> ArrayNatives();

// Binds them to ArrayClass, then sets ArrayListField to the index of its field "_x".
void RegisterArrayNatives();

}  // namespace belno::natives
