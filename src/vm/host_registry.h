// The one registry of live host objects (vm/value.h) answers "is this a live X?" for every
// kind of host object: the lookup is HostOf (live at all), then the kind by dynamic_cast.
#pragma once

#include <functional>

#include "vm/value.h"

namespace belno {

// The live host object of kind T that `v` names, or nullptr (no host value, a forged,
// freed or withdrawn one, or one of another kind).
template <class T>
T* LiveHost(const TValue* v) {
  return v && v->tag == vkHost ? dynamic_cast<T*>(HostOf(*v)) : nullptr;
}

// `host` itself when it is a live host object, else nullptr; for pointers of unknown
// origin.
THostObject* LiveHostObject(const THostObject* host);

// Takes `host` out of the registry at the start of its destructor, before it lets go of
// what it holds (which may run script code): from then on nothing finds it half
// destroyed. ~THostObject does it otherwise.
void WithdrawHost(const THostObject* host);

// Calls `f` for every live host object, in no particular order; `f` must not create or
// destroy host objects.
void ForEachLiveHost(const std::function<void(THostObject*)>& f);

}  // namespace belno
