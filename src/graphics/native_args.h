// Reading native arguments: an argument the call did not pass reads as null.
#pragma once

#include "vm/native.h"
#include "vm/value.h"
#include "vm/value_ops.h"

namespace belno::graphics {

inline const TValue* ArgOrNull(TValue* receiver, int32_t argCount, int32_t i) {
  static const TValue kNull = TValue::Null();
  return i <= argCount ? NativeArg(receiver, i) : &kNull;
}

// a - b wrapping around as 32-bit integers do (a position less a hostile adjustment).
inline int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The arguments of one call: a[i] (null past the count), Int(i) and Int(i, default).
struct TArgs {
  TValue* r;
  int32_t n;
  const TValue* operator[](int32_t i) const { return ArgOrNull(r, n, i); }
  int32_t Int(int32_t i) const { return ValueToInt((*this)[i]); }
  int32_t Int(int32_t i, int32_t def) const { return i <= n ? ValueToInt(NativeArg(r, i)) : def; }
};

}  // namespace belno::graphics
