#include "natives/kernel_system_natives.h"

#include "base/host_state.h"
#include "base/version.h"
#include "natives/kernel_object_natives.h"
#include "vm/process.h"
#include "vm/runtime_error.h"
#include "vm/value_ops.h"

namespace belno::natives {
namespace {

// _n_exit: closes the main window, which ends the program. The calling process stops
// here; the player ends once the current step is over.
extern "C" void SystemExit(TValue*, int32_t, int32_t) {
  Host().exitRequested = true;
  if (CurrentProcess) CurrentProcess->Suspend();
}

// _n_openIDE: the development environment does not exist on this platform, so this
// only ends the program, as it does after starting the environment elsewhere.
extern "C" void SystemOpenIDE(TValue* receiver, int32_t argCount, int32_t reserved) {
  SystemExit(receiver, argCount, reserved);
}

extern "C" void SystemVersion(TValue* receiver, int32_t, int32_t) {
  StoreInt(receiver, kVersionNumber);
}

// _changeAttr(generator, name, value): the attribute becomes the value's display text.
extern "C" void SystemChangeAttr(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 3) return;
  THostObject* gen = ValueToHost(NativeArg(receiver, 1));
  auto set = ObjectNativeHooks().setGeneratorAttr;
  if (!gen || !set ||
      !set(gen, ValueToText(NativeArg(receiver, 2)), ValueToText(NativeArg(receiver, 3))))
    throw ERuntimeError("invalid generator at chattr");
}

constexpr TNativeBinding kSystemNatives[] = {
    {"_n_exit", &SystemExit}, {"_n_openIDE", &SystemOpenIDE}, {"_n_version", &SystemVersion}};
constexpr TNativeBinding kCharNatives[] = {{"_changeAttr", &SystemChangeAttr}};

}  // namespace

std::span<const TNativeBinding> SystemNatives() {
  return kSystemNatives;
}
std::span<const TNativeBinding> CharNatives() {
  return kCharNatives;
}

void RegisterSystemNatives() {
  BindNatives(KernelClass("System"), "System", kSystemNatives);
}
void RegisterCharNatives() {
  BindNatives(KernelClass("classes.game.Char"), "classes.game.Char", kCharNatives);
}

}  // namespace belno::natives
