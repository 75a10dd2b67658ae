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
extern MarkValueProc MarkValueHook;
extern InstanceProc MarkInstanceHook;
extern InstanceProc SweepInstanceHook;

inline void MarkValue(TValue* value) {
  if (MarkValueHook) MarkValueHook(value);
}
inline void MarkInstance(TInstance* instance) {
  if (MarkInstanceHook) MarkInstanceHook(instance);
}
inline void SweepInstance(TInstance* instance) {
  if (SweepInstanceHook) SweepInstanceHook(instance);
}

}  // namespace belno
