// The registry of live host objects (vm/value.h).
#include "vm/host_registry.h"

#include "vm/pointer_set.h"
#include "vm/value.h"

namespace belno {
namespace {

// Never destroyed: host objects with static storage may outlive any other static.
PointerSet& LiveHostObjects() {
  static auto* live = new PointerSet();
  return *live;
}

uint32_t NextGeneration() {
  static uint32_t last = 0;
  // Generations wrap within 24 bits and skip 0, so every host object gets a value from 1 to
  // 0xFFFFFF.
  last = (last + 1) & 0xFFFFFF;
  if (last == 0) last = 1;
  return last;
}

}  // namespace

THostObject::THostObject() : generation_(NextGeneration()) {
  LiveHostObjects().insert(this);
}

THostObject::~THostObject() {
  LiveHostObjects().erase(this);
}

THostObject* THostObject::Live(uint32_t address) {
  // The address is checked against the live set before use. A freed or forged address therefore
  // yields nullptr instead of a dangling pointer.
  auto* host = FromLowAddress<THostObject>(address);
  return host && LiveHostObjects().contains(host) ? host : nullptr;
}

size_t THostObject::LiveCount() {
  return LiveHostObjects().size();
}

THostObject* LiveHostObject(const THostObject* host) {
  // Only pointers currently registered are returned, and const is cast away for callers that need
  // to act on the object.
  return host && LiveHostObjects().contains(host) ? const_cast<THostObject*>(host) : nullptr;
}

void WithdrawHost(const THostObject* host) {
  LiveHostObjects().erase(host);
}

void ForEachLiveHost(const std::function<void(THostObject*)>& f) {
  // The set stores const void*, so each entry is cast back to a THostObject before f is called.
  LiveHostObjects().ForEach([&f](const void* host) {
    f(static_cast<THostObject*>(const_cast<void*>(host)));
  });
}

}  // namespace belno
