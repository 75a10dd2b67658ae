// The kernel classes the virtual machine relies on, looked up once at start-up.
#pragma once

#include <cstdint>

namespace belno {

class TRTTI;

extern TRTTI* ObjectClass;      // "classes.lang.Object": fallback lookups, Object natives
extern TRTTI* StringClass;      // "classes.lang.String": string values
extern TRTTI* ArrayClass;       // "classes.lang.Array": for-in, Array natives
extern int32_t ArrayListField;  // field index of "_x" (the element list) in ArrayClass

}  // namespace belno
