// The virtual machine's natives of the root class Object (classes.lang.Object): output,
// keys, processes, globals, instances, handles and resources. Every object can call them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "natives/native_binding.h"

namespace belno {
class THostObject;
}

namespace belno::natives {

// In registration order: print, getkey, suspend, currentProcess, getGlobal, setGlobal,
// _getClassName, _newInstance, _n_clearAllValues, TObject, native_is, native_gc_mark,
// _n_refcount, _n_objhandle, breakExec, currentFunc, _n_refresh, _n_errorValue, setMapPat,
// getPageHashCode, _n_initResource, _n_getResource, _inspect, _dynamicInspect,
// _n_setGenAttr. (The Object natives of other areas sit between them in the start-up
// order; the native registry interleaves them.)
std::span<const TNativeBinding> ObjectVmNatives();

// What these natives reach through subsystems that plug in later. Unset hooks give the
// documented defaults.
struct TObjectNativeHooks {
  // _n_refresh: let the synthesizer fill due sound buffers.
  void (*tickSynth)() = nullptr;
  // getPageHashCode: the hash of the current page file (0 without pages).
  int32_t (*pageHashCode)() = nullptr;
  // _n_setGenAttr and Char._changeAttr: sets attribute `name` of the generator `host` to
  // `value`; false when `host` is no generator.
  bool (*setGeneratorAttr)(THostObject* host, const std::string& name,
                           const std::string& value) = nullptr;
};
TObjectNativeHooks& ObjectNativeHooks();

}  // namespace belno::natives
