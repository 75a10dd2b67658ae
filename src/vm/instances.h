// Destroying script objects.
#pragma once

#include "vm/value.h"

namespace belno {

// Runs the class's destructor (when it has one and an interpreter is installed),
// releases every field in field order and marks the block free (RefCount -1). A field
// whose release fails prints "Decref failed at " + class + "." + field and the
// remaining fields are not released; the block is freed all the same.
void DestroyInstance(TInstance* inst);

// The steps of DestroyInstance, for the collector, which destroys its garbage together:
// the destructor in a short-lived process of its own (a destructor that suspends is
// not resumed; its errors end that process only) ...
void RunInstanceDestructor(TInstance* inst);
// ... and the release of the fields (each left null), with the "Decref failed at " line.
void ReleaseInstanceFields(TInstance* inst);

}  // namespace belno
