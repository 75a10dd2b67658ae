// Reading native arguments: an argument the call did not pass reads as null.
#pragma once

#include "vm/native.h"
#include "vm/value.h"

namespace belno::graphics {

inline const TValue* ArgOrNull(TValue* receiver, int32_t argCount, int32_t i) {
  static const TValue kNull = TValue::Null();
  return i <= argCount ? NativeArg(receiver, i) : &kNull;
}

}  // namespace belno::graphics
