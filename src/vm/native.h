// The native-call interface: how procedures written in C++ receive their arguments
// and return their result.
//
// A native gets the slot holding its receiver, the number of arguments the call site
// passed, and a reserved 0. Argument i (from 1) is the slot i places below the
// receiver. The result is stored into the receiver slot with a setter; a native that
// stores nothing returns the receiver itself. By convention a native given fewer
// arguments than it needs does nothing. Natives never release their arguments (the
// interpreter does after the call) and may raise ERuntimeError.
#pragma once

#include <cstdint>

#include "vm/value.h"

namespace belno {

extern "C" {
typedef void (*NativeProc)(TValue* receiver, int32_t argCount, int32_t reserved);
}

inline TValue* NativeSelf(TValue* receiver) {
  return receiver;
}
inline TValue* NativeArg(TValue* receiver, int32_t i) {
  return receiver - i;
}

// The table handed to a native module's "initModule" entry point: five procedures,
// in this order.
extern "C" {
struct TModuleInterface {
  // Looks the class path up from the root and, when it names a class record, binds
  // the procedure to the native method of that name.
  void (*registerNative)(const char* classPath, const char* nativeName, NativeProc proc);
  TValue* (*nativeSelf)(TValue* receiver);
  TValue* (*nativeArg)(TValue* receiver, int32_t i);
  void (*assignValue)(TValue* dst, const TValue* src);
  int32_t (*storeInt)(TValue* slot, int32_t value);
};
}

// The table, filled with this system's procedures.
const TModuleInterface& ModuleInterface();

}  // namespace belno
