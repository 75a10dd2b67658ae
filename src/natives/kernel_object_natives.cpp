/*
 * Implements the Object natives of the virtual machine as C-linkage procedures. Each one takes the
 * receiver cell, the argument count and an unused third value, reads arguments through Arg, and
 * writes its result back into the receiver cell. Most of them return without touching the receiver
 * when too few arguments are passed, so the receiver keeps its prior value. kObjectVmNatives
 * gathers them in the order ObjectVmNatives hands to the native registry. Subsystems that start
 * later reach in through the single TObjectNativeHooks instance, and each native checks its hook
 * for null before calling it.
 */
#include "natives/kernel_object_natives.h"

#include <cstdio>
#include <exception>

#include "base/console.h"
#include "base/host_state.h"
#include "natives/key_frame.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "vm/collector_hooks.h"
#include "vm/functions.h"
#include "vm/globals.h"
#include "vm/process.h"
#include "vm/resource.h"
#include "vm/rtti.h"
#include "vm/runtime_error.h"
#include "vm/value_ops.h"

namespace belno::natives {
namespace {

// Index 1 is the first script argument, as every native here uses it.
TValue* Arg(TValue* receiver, int32_t i) {
  return NativeArg(receiver, i);
}

// print(x): the display text of x goes to the console with the caller's trace, and in
// script runs and headless play also to stdout, one line of UTF-8 each.
extern "C" void ObjectPrint(TValue* receiver, int32_t argCount, int32_t) {
  // With no argument nothing is printed, not even an empty line.
  if (argCount < 1) return;
  const std::string text = ValueToText(Arg(receiver, 1));
  TTraceList trace;
  // Outside a running process the trace stays empty.
  if (CurrentProcess) trace = CurrentProcess->Trace();
  // In stdout mode the terminal gets text converted with platform::SjisToUtf8 and is flushed at
  // once, while the console still receives the unconverted text through ConsolePrintShown instead
  // of ConsolePrintTrace.
  if (Host().printToStdout) {
    const std::string utf8 = platform::SjisToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    ConsolePrintShown(text, trace);
    return;
  }
  ConsolePrintTrace(text, trace);
}

// getkey(): a new input frame; getkey(code): the steps the key has been held.
extern "C" void ObjectGetKey(TValue* receiver, int32_t argCount, int32_t) {
  // The boot object calls this form once a step, so hold counts advance by one per step; the
  // receiver is left as is.
  if (argCount < 1) {
    KeyFrame().StartFrame();
    return;
  }
  // When keys are set to go dead while the application is inactive, every key reads 0 without
  // being polled, so its hold count is neither advanced nor reset.
  if (Host().keysOffWhenInactive && !Host().applicationActive) {
    StoreInt(receiver, 0);
    return;
  }
  // The argument goes through float and KeyCodeOf, so 65.7 reads key 65 and anything outside 0-255
  // reads key 0.
  const int code = KeyCodeOf(ValueToFloat(Arg(receiver, 1)));
  // In design mode every call polls again, so repeated reads within one frame can each advance the
  // count.
  StoreInt(receiver, KeyFrame().Read(code, DesignMode, &platform::ReadKeyDown));
}

// Outside any process this does nothing.
extern "C" void ObjectSuspend(TValue*, int32_t, int32_t) {
  if (CurrentProcess) CurrentProcess->Suspend();
}

extern "C" void ObjectCurrentProcessNative(TValue* receiver, int32_t, int32_t) {
  StoreHost(receiver, CurrentProcess);
}

extern "C" void ObjectGetGlobal(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // An unknown global name gives integer 0 rather than null or an error.
  const TValue* slot = FindGlobal(ValueToText(Arg(receiver, 1)));
  if (slot) {
    AssignValue(receiver, slot);
  } else {
    StoreInt(receiver, 0);
  }
}

extern "C" void ObjectSetGlobalNative(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  SetGlobal(ValueToText(Arg(receiver, 1)), Arg(receiver, 2));
}

extern "C" void ObjectGetClassName(TValue* receiver, int32_t, int32_t) {
  TInstance* self = ValueToObject(receiver);
  // A receiver that is no object keeps its value.
  if (!self) return;
  StoreString(receiver, self->Class()->Name);
}

// _newInstance(path): an instance of the class at `path`, its constructor not run.
extern "C" void ObjectNewInstanceNative(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  TRTTI* cls = nullptr;
  // dynamic_cast turns a path naming a resource that is not a class into nullptr, which then
  // yields 0 like an unknown path.
  if (ResourceRoot)
    cls = dynamic_cast<TRTTI*>(ResourceRoot->FindPath(ValueToText(Arg(receiver, 1))));
  if (!cls) {
    StoreInt(receiver, 0);
    return;
  }
  StoreObject(receiver, cls->NewInstance());
}

extern "C" void ObjectClearAllValues(TValue* receiver, int32_t, int32_t) {
  TInstance* self = ValueToObject(receiver);
  if (!self) return;
  // Each of the class's InstanceFieldCount slots is overwritten with integer 0, not null.
  const int32_t n = self->Class()->InstanceFieldCount();
  TValue* fields = self->Fields();
  for (int32_t i = 0; i < n; ++i) StoreInt(&fields[i], 0);
}

// TObject(handle): a host reference made from an integer. Natives that take host
// references check them before use, so a made-up one does no harm.
extern "C" void ObjectTObjectNative(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // The integer is converted to unsigned, so -1 becomes 0xFFFFFFFF in the host value.
  const int32_t handle = ValueToInt(Arg(receiver, 1));
  // The old value is released first because the raw assignment below bypasses the Store helpers.
  ValueRelease(receiver);
  *receiver = TValue::Make(vkHost, static_cast<uint32_t>(handle));
}

extern "C" void ObjectNativeIs(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // When argument 1 is not a class, or the receiver is no object, the answer is 0.
  TRTTI* cls = TRTTI::FromValue(Arg(receiver, 1));
  TInstance* self = ValueToObject(receiver);
  StoreInt(receiver, cls && self && self->Class()->InheritsFrom(cls) ? 1 : 0);
}

extern "C" void ObjectNativeGcMark(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // The receiver is left unchanged.
  MarkValue(Arg(receiver, 1));
}

// _n_refcount(handle): the count of the instance with that identity number; -1 when
// the number names no instance (a free block reads -1 too).
extern "C" void ObjectRefCount(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // The number is the one _n_objhandle gives; cast to unsigned, a negative number searches as a
  // large one.
  const TInstance* block = FindInstanceBlock(static_cast<uint32_t>(ValueToInt(Arg(receiver, 1))));
  StoreInt(receiver, block ? block->refCount : -1);
}

extern "C" void ObjectObjHandle(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const TInstance* obj = ValueToObject(Arg(receiver, 1));
  // A non-object argument gives 0.
  StoreInt(receiver, obj ? static_cast<int32_t>(ObjectIdentity(obj)) : 0);
}

// breakExec: the run stops after this instruction and the debugger's break is entered.
extern "C" void ObjectBreakExec(TValue*, int32_t, int32_t) {
  // Zeroing the global step budget ends the current run. The process's unused allowance is taken
  // back from what it was granted, so Granted then counts only the steps it had: Granted 100 with
  // Avail 40 leaves Granted 60 and Avail 0.
  StepBudget = 0;
  if (TProcess* p = CurrentProcess) {
    p->Granted -= p->Avail;
    p->Avail = 0;
  }
}

extern "C" void ObjectCurrentFunc(TValue* receiver, int32_t, int32_t) {
  // Outside a process, or when no normal function is executing, the receiver is unchanged.
  if (!CurrentProcess) return;
  if (const TNormalFunction* fn = CurrentProcess->CurrentFunction())
    StoreString(receiver, fn->NameText());
}

extern "C" void ObjectRefresh(TValue*, int32_t, int32_t) {
  // Without a synthesizer hook this does nothing.
  if (ObjectNativeHooks().tickSynth) ObjectNativeHooks().tickSynth();
}

extern "C" void ObjectErrorValue(TValue* receiver, int32_t, int32_t) {
  StoreError(receiver, 0);
}

// Shared by setMapPat, _inspect and _dynamicInspect, which have no effect here.
extern "C" void ObjectNoEffect(TValue*, int32_t, int32_t) {}

extern "C" void ObjectPageHashCode(TValue* receiver, int32_t, int32_t) {
  // 0 when no page subsystem has installed the hook.
  StoreInt(receiver, ObjectNativeHooks().pageHashCode ? ObjectNativeHooks().pageHashCode() : 0);
}

// Reads argument 1 as a path, so callers check argCount first; nullptr when there is no resource
// root or no such path.
TResource* ResourceAt(TValue* receiver) {
  return ResourceRoot ? ResourceRoot->FindPath(ValueToText(Arg(receiver, 1))) : nullptr;
}

// _n_initResource(path): 1 when initialised (or there is no such resource), 0 when the
// initialisation failed; the error itself has been reported by the resource.
extern "C" void ObjectInitResource(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  TResource* r = ResourceAt(receiver);
  int32_t ok = 1;
  if (r) {
    // Any std::exception from Initialize becomes 0 instead of propagating; other exception types
    // still propagate.
    try {
      r->Initialize();
    } catch (const std::exception&) {
      ok = 0;
    }
  }
  StoreInt(receiver, ok);
}

extern "C" void ObjectGetResource(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  TResource* r = ResourceAt(receiver);
  const TValue* obj = r ? r->ScriptObject() : nullptr;
  // Only an object script value is returned; a resource with none, or with a non-object one, gives
  // 0 like a missing path.
  if (obj && obj->tag == vkObject) {
    AssignValue(receiver, obj);
  } else {
    StoreInt(receiver, 0);
  }
}

// _n_setGenAttr(generator, name, value): the attribute becomes the value's literal text.
extern "C" void ObjectSetGenAttr(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 3) return;
  THostObject* gen = ValueToHost(Arg(receiver, 1));
  auto set = ObjectNativeHooks().setGeneratorAttr;
  // The value goes as ValueToSource text, where Char._changeAttr sends display text; a non-host
  // generator, a missing hook or a rejection by the hook all raise the same error.
  if (!gen || !set || !set(gen, ValueToText(Arg(receiver, 2)), ValueToSource(Arg(receiver, 3))))
    throw ERuntimeError("invalid generator at setGenAttr");
}

// The order here is the registration order the header lists, so change both together.
constexpr TNativeBinding kObjectVmNatives[] = {
    {"print", &ObjectPrint},
    {"getkey", &ObjectGetKey},
    {"suspend", &ObjectSuspend},
    {"currentProcess", &ObjectCurrentProcessNative},
    {"getGlobal", &ObjectGetGlobal},
    {"setGlobal", &ObjectSetGlobalNative},
    {"_getClassName", &ObjectGetClassName},
    {"_newInstance", &ObjectNewInstanceNative},
    {"_n_clearAllValues", &ObjectClearAllValues},
    {"TObject", &ObjectTObjectNative},
    {"native_is", &ObjectNativeIs},
    {"native_gc_mark", &ObjectNativeGcMark},
    {"_n_refcount", &ObjectRefCount},
    {"_n_objhandle", &ObjectObjHandle},
    {"breakExec", &ObjectBreakExec},
    {"currentFunc", &ObjectCurrentFunc},
    {"_n_refresh", &ObjectRefresh},
    {"_n_errorValue", &ObjectErrorValue},
    {"setMapPat", &ObjectNoEffect},
    {"getPageHashCode", &ObjectPageHashCode},
    {"_n_initResource", &ObjectInitResource},
    {"_n_getResource", &ObjectGetResource},
    {"_inspect", &ObjectNoEffect},
    {"_dynamicInspect", &ObjectNoEffect},
    {"_n_setGenAttr", &ObjectSetGenAttr},
};

}  // namespace

std::span<const TNativeBinding> ObjectVmNatives() {
  return kObjectVmNatives;
}

TObjectNativeHooks& ObjectNativeHooks() {
  // A function-local static is zero-initialised on first use, whatever order the subsystems that
  // fill it start in.
  static TObjectNativeHooks hooks;
  return hooks;
}

}  // namespace belno::natives
