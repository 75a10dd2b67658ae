// Binding every subsystem's native procedures to the kernel classes at start-up.
#pragma once

#include <span>

namespace belno {

// Registers the natives of every subsystem, class by class, in the fixed start-up
// order (Array, Object, String, Process, Sprite, Char, Page, ...). A class without one
// of the native methods shows the message for it and the rest goes on; natives of
// subsystems that are not built in stay unbound and raise "native関数が実装されていません"
// when a script calls them.
void RegisterAllNatives();

// The Object natives in registration order, as the kernel declares them.
std::span<const char* const> ObjectNativeOrder();

}  // namespace belno
