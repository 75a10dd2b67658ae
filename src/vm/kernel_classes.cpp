/*
 * Defines the kernel class globals: null, and -1 for the field, until set.
 */
#include "vm/kernel_classes.h"

namespace belno {

TRTTI* ObjectClass = nullptr;
TRTTI* StringClass = nullptr;
TRTTI* ArrayClass = nullptr;
int32_t ArrayListField = -1;

}  // namespace belno
