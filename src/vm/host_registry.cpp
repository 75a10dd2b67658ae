// The registry of live host objects (vm/value.h).
#include <unordered_set>

#include "vm/value.h"

namespace belno {
namespace {

// Never destroyed: host objects with static storage may outlive any other static.
std::unordered_set<const THostObject*>& LiveHostObjects() {
  static auto* live = new std::unordered_set<const THostObject*>();
  return *live;
}

}  // namespace

THostObject::THostObject() {
  LiveHostObjects().insert(this);
}

THostObject::~THostObject() {
  LiveHostObjects().erase(this);
}

THostObject* THostObject::Live(uint32_t address) {
  auto* host = FromLowAddress<THostObject>(address);
  return host && LiveHostObjects().contains(host) ? host : nullptr;
}

size_t THostObject::LiveCount() {
  return LiveHostObjects().size();
}

}  // namespace belno
