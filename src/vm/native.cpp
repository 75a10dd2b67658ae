/*
 * Fills the module interface table with C-linkage wrappers, so a native module reaches class
 * registration, argument access, assignment and integer stores through plain function pointers
 * instead of C++ symbols.
 */
#include "vm/native.h"

#include <string>

#include "vm/resource.h"
#include "vm/rtti.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

extern "C" void ModuleRegisterNative(const char* classPath, const char* nativeName,
                                     NativeProc proc) {
  // Null names or no resource tree register nothing, and a path naming something other than a
  // class record is skipped.
  if (!classPath || !nativeName || !ResourceRoot) return;
  if (auto* cls = dynamic_cast<TRTTI*>(ResourceRoot->FindPath(classPath)))
    RegisterNative(cls, nativeName, proc);
}
extern "C" TValue* ModuleNativeSelf(TValue* receiver) {
  return NativeSelf(receiver);
}
extern "C" TValue* ModuleNativeArg(TValue* receiver, int32_t i) {
  return NativeArg(receiver, i);
}
extern "C" void ModuleAssignValue(TValue* dst, const TValue* src) {
  AssignValue(dst, src);
}
extern "C" int32_t ModuleStoreInt(TValue* slot, int32_t value) {
  return StoreInt(slot, value);
}

}  // namespace

// A function-local static: built on the first call, then the same address every time.
const TModuleInterface& ModuleInterface() {
  static const TModuleInterface table = {&ModuleRegisterNative, &ModuleNativeSelf, &ModuleNativeArg,
                                         &ModuleAssignValue, &ModuleStoreInt};
  return table;
}

}  // namespace belno
