// Member and method lookups by name that the interpreter's fast path could not settle.
//
// A failed field lookup is reported once (ReportRuntimeError) and execution goes on
// with an error value; a failed call is reported and falls back to the class's
// "_errorHook" method, and only without one aborts the process. Nothing is reported
// for a vkError receiver, so that one failure does not cascade into more messages.
#pragma once

#include <cstdint>

#include "vm/value.h"

namespace belno {

class TProcess;
class TNormalFunction;

// The shared slot that failed references point to.
TValue* ErrorSlot();

// The field named `symbol` of the object `receiver`, or nullptr after reporting why
// there is none (the cache word is reset when the object's class lacks the field).
TValue* LookUpFieldSlow(TProcess* p, const TValue& receiver, int32_t symbol, uint32_t* cacheWord);

// The field at `index` of `receiver` (the receiver of the running code), or nullptr
// after reporting why there is none.
TValue* StaticFieldSlow(TProcess* p, const TValue& receiver, uint32_t index);

// The script function a call of `symbol` on `receiver` runs when it is not a plain
// method of the receiver's class: the "_errorHook" fallback after the report.
// Raises when there is nothing to call. Returns nullptr for a receiver that is a
// vkError value without a fallback: the call is skipped and yields that value.
TNormalFunction* ResolveCallSlow(TProcess* p, const TValue& receiver, int32_t symbol,
                                 uint32_t* cacheWord);

// The name (a symbol) of method `index` of the class whose code the current frame runs,
// or of "#" + index when there is none.
int32_t MethodSymbolAt(TProcess* p, uint32_t index);

}  // namespace belno
