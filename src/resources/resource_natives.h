// What the resource natives of the root object class do (binding them comes with the
// kernel natives).
#pragma once

#include <cstdint>
#include <string>

#include "vm/value.h"

namespace belno {

// _n_getResource(path): stores the script object of the resource at `path` into
// `result` (a counted copy), or the integer 0 when there is none.
void NativeGetResource(TValue* result, const std::string& path);

// _n_initResource(path): initialises the resource at `path`; 1 when that completed or
// there is no such resource, 0 when it raised an error (which is swallowed).
int32_t NativeInitResource(const std::string& path);

}  // namespace belno
