// Binding tables of natives to the kernel classes.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "vm/native.h"

namespace belno {
class TRTTI;
}

namespace belno::natives {

struct TNativeBinding {
  const char* name;
  NativeProc proc;
};

// The class record at `path` from the resource root (full paths and aliases such as
// "HashTable"); nullptr when there is none.
TRTTI* KernelClass(std::string_view path);

// Binds each procedure to the native method of that name of `cls`, in table order
// (RegisterNative reports a missing method). A class the kernel library lacks simply
// gets no natives.
void BindNatives(TRTTI* cls, std::string_view className, std::span<const TNativeBinding> table);
// The same for the class at `classPath` (KernelClass).
void BindNatives(std::string_view classPath, std::initializer_list<TNativeBinding> table);

}  // namespace belno::natives
