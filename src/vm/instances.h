// Destroying script objects.
#pragma once

#include "vm/value.h"

namespace belno {

// Runs the class's destructor (when it has one and an interpreter is installed),
// releases every field in field order and marks the block free (RefCount -1). A field
// whose release fails prints "Decref failed at " + class + "." + field and the
// remaining fields are not released; the block is freed all the same.
void DestroyInstance(TInstance* inst);

}  // namespace belno
