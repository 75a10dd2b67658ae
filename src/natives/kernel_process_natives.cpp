/*
 * Implements the Process class natives. native_init wraps a new process for an object in a host
 * value. Every other native resolves argument 1 back to a process through NeedProcess before
 * acting on it, and does nothing when given no argument. RegisterProcessNatives binds the table to
 * the class found by path.
 */
#include "natives/kernel_process_natives.h"

#include "platform/text.h"
#include "vm/interpreter.h"
#include "vm/process.h"
#include "vm/runtime_error.h"
#include "vm/value_ops.h"

namespace belno::natives {
namespace {

// Throws instead of returning null, so callers use the reference directly; IsLiveProcess is what
// rejects forged or freed handles.
TProcess& NeedProcess(TValue* receiver) {
  THostObject* host = ValueToHost(NativeArg(receiver, 1));
  if (!IsLiveProcess(host)) throw ERuntimeError(SJ("プロセスが無効です"));
  return *static_cast<TProcess*>(host);
}

// native_init(object [, method name]): a process that will run the object's main code,
// or the named method.
extern "C" void ProcessInit(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  TInstance* object = ValueToObject(NativeArg(receiver, 1));
  if (!object)
    throw ERuntimeError(ValueToText(NativeArg(receiver, 1)) +
                        SJ("はオブジェクトではないため、プロセスを作れません"));
  // An empty name, when argument 2 is absent, selects the object's main code.
  const std::string method = argCount >= 2 ? ValueToText(NativeArg(receiver, 2)) : std::string();
  TProcess* p = TProcess::Create(object, method);
  // If storing the host value throws, the new process is freed before the error is rethrown, so it
  // is not left unowned.
  try {
    StoreHost(receiver, p);
  } catch (...) {
    p->Free();
    throw;
  }
}

extern "C" void ProcessExec(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // Runs the process with no step limit, inside this native's call.
  RunStep(&NeedProcess(receiver), kUnlimitedSteps);
}

extern "C" void ProcessSuspendNative(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  NeedProcess(receiver).Suspend();
}

extern "C" void ProcessHalted(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // The flag is stored as float 1 or 0, not as an integer.
  StoreFloat(receiver, NeedProcess(receiver).Halted ? 1.0f : 0.0f);
}

extern "C" void ProcessFree(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  NeedProcess(receiver).Free();
}

extern "C" void ProcessKill(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  NeedProcess(receiver).Kill();
}

extern "C" void ProcessProcMark(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  NeedProcess(receiver).MarkRoots();
}

constexpr TNativeBinding kProcessNatives[] = {
    {"native_init", &ProcessInit},
    {"native_exec", &ProcessExec},
    {"native_suspend", &ProcessSuspendNative},
    {"native_halted", &ProcessHalted},
    {"native_free", &ProcessFree},
    {"native_kill", &ProcessKill},
    {"native_proc_mark", &ProcessProcMark},
};

}  // namespace

std::span<const TNativeBinding> ProcessNatives() {
  return kProcessNatives;
}

void RegisterProcessNatives() {
  BindNatives(KernelClass("classes.lang.Process"), "classes.lang.Process", kProcessNatives);
}

}  // namespace belno::natives
