// The collector's entry points that the resource tree and class records call.
//
// Marking runs script code ("gc_mark" methods), so the collector installs these hooks
// together with the interpreter. Unset hooks do nothing: without a collector nothing is
// marked and nothing is swept.
#pragma once

#include "vm/value.h"

namespace belno {

// True only during the checking half of a collection started from the debugger.
extern bool CheckMode;

using MarkValueProc = void (*)(TValue* value);
using InstanceProc = void (*)(TInstance* instance);
struct TCollectorHooks {
  MarkValueProc markValue = nullptr;
  InstanceProc markInstance = nullptr;
  InstanceProc sweepInstance = nullptr;
};
inline TCollectorHooks& CollectorHooks() {
  static constinit TCollectorHooks hooks;
  return hooks;
}

inline void MarkValue(TValue* value) {
  if (CollectorHooks().markValue) CollectorHooks().markValue(value);
}
inline void MarkInstance(TInstance* instance) {
  if (CollectorHooks().markInstance) CollectorHooks().markInstance(instance);
}
inline void SweepInstance(TInstance* instance) {
  if (CollectorHooks().sweepInstance) CollectorHooks().sweepInstance(instance);
}

}  // namespace belno
