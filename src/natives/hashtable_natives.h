// The natives of the kernel map classes AbstractHashTable, LightHashTable and HashTable.
//
// The script classes keep their table (natives/hashtable.h) as a host value and pass it
// as the first argument of every native but _n_init.
#pragma once

#include <span>

#include "natives/native_binding.h"

namespace belno::natives {

// AbstractHashTable, in registration order: _n_get, _n_put, _n_startFind, _n_hasNext,
// _n_nextKey, _n_remove, _n_size, _n_destroy.
std::span<const TNativeBinding> AbstractHashTableNatives();
// LightHashTable and HashTable: _n_init each.
std::span<const TNativeBinding> LightHashTableNatives();
std::span<const TNativeBinding> HashTableNatives();

// Binds them to "AbstractHashTable", "LightHashTable" and "HashTable", in that order.
void RegisterHashtableNatives();

}  // namespace belno::natives
