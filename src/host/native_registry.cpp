// The one place that knows the order in which the natives of all subsystems are bound.
// Each numbered step is one row of the start-up registration order; a subsystem that is
// not built yet has its step here as a marked call site, and its native methods stay
// unbound until it fills the step in.
#include "host/native_registry.h"

#include <span>
#include <string_view>

#include "graphics/panel_natives.h"
#include "graphics/sprite_natives.h"
#include "natives/hashtable_natives.h"
#include "natives/kernel_array_natives.h"
#include "natives/kernel_object_natives.h"
#include "natives/kernel_process_natives.h"
#include "natives/kernel_system_natives.h"
#include "natives/math_natives.h"
#include "natives/native_binding.h"
#include "natives/reflection_natives.h"
#include "natives/string_natives.h"
#include "resources/markup_natives.h"
#include "resources/page_natives.h"
#include "resources/placement_program.h"
#include "resources/resource_script_natives.h"
#include "sound/sound_natives.h"
#include "storage/binary_natives.h"
#include "storage/file_natives.h"
#include "storage/resource_stream_natives.h"
#include "ui/dialog_natives.h"
#include "ui/input_natives.h"
#include "ui/window_natives.h"
#include "vm/kernel_classes.h"
#include "vm/rtti.h"

namespace belno {
namespace {

using natives::TNativeBinding;

// The Object natives in their start-up order. Several subsystems contribute to this one
// class; a name without a procedure (its subsystem is not built in) is skipped, so its
// method stays unbound.
constexpr const char* kObjectOrder[] = {
    "print",
    "getkey",
    "pset",
    "suspend",
    "currentProcess",
    "getGlobal",
    "setGlobal",
    "fileExists",
    "moveFile",
    "deleteFile",
    "_getClassName",
    "_newInstance",
    "_n_clearAllValues",
    "TObject",
    "native_is",
    "native_gc_mark",
    "_n_refcount",
    "_n_objhandle",
    "breakExec",
    "currentFunc",
    "_n_refresh",
    "_n_errorValue",
    "setMapPat",
    "setAdjust",
    "getTime",
    "_n_randomize",
    "rnd",
    "sin",
    "cos",
    "angle",
    "dist",
    "trunc",
    "floor",
    "sqrt",
    "valueOf",
    "getPageHashCode",
    "_n_initResource",
    "_n_getResource",
    "_inspect",
    "_dynamicInspect",
    "_n_setGenAttr",
    "_n_getValueByIndex",
    "_n_setValueByIndex",
    "_n_getValueCount",
    "_n_getValueName",
    "_n_getValueIndex",
    "isInt",
    "isFloat",
};

NativeProc FindIn(std::span<const TNativeBinding> table, std::string_view name) {
  for (const TNativeBinding& b : table)
    if (name == b.name) return b.proc;
  return nullptr;
}

// The Object natives of every subsystem that is built in.
NativeProc ObjectNative(std::string_view name) {
  for (std::span<const TNativeBinding> table :
       {natives::ObjectVmNatives(), storage::ObjectFileNatives(), graphics::ScreenObjectNatives(),
        natives::MathNatives(), natives::ReflectionNatives()}) {
    if (NativeProc proc = FindIn(table, name)) return proc;
  }
  return nullptr;
}

void RegisterObjectNatives() {
  if (!ObjectClass) return;
  for (const char* name : kObjectOrder)
    if (NativeProc proc = ObjectNative(name)) RegisterNative(ObjectClass, name, proc);
}

}  // namespace

std::span<const char* const> ObjectNativeOrder() {
  return kObjectOrder;
}

void RegisterAllNatives() {
  natives::RegisterArrayNatives();           // 1 Array, then ArrayListField
  RegisterObjectNatives();                   // 2 Object
  natives::RegisterStringNatives();          // 3 String
  natives::RegisterProcessNatives();         // 4 classes.lang.Process
  graphics::RegisterSpriteNatives();         // 5 classes.scr.Sprite
  natives::RegisterCharNatives();            // 6 classes.game.Char
  RegisterPageOpenNative();                  // 7 Page
  RegisterCurrentPageNative();               // 8 ProjectManager (_n_currentPageName)
  ui::RegisterWindowNatives();               // 9 Window
  RegisterMarkupNatives();                   // 10 classes.lang.CMML
  RegisterCustomResourceNatives();           // 11 classes.customres.CustomResource
  RegisterBuiltInResourceNatives();          // 12 BuiltInResource
  storage::RegisterBinaryNatives();          // 13 BinWriter, 14 BinReader
  storage::RegisterResourceStreamNatives();  // 15 ResourceReader, ResourceWriter
  sound::RegisterSoundNatives();             // 16 SoundEffect, BGM, MediaPlayer
  ui::RegisterJoyStickNatives();        // 17 JoyStick
  graphics::RegisterPanelNatives();     // 18 Panel
  natives::RegisterHashtableNatives();  // 19 AbstractHashTable, LightHashTable, HashTable
  ui::RegisterInputBoxNatives();  // 20 InputBox
  RegisterProjectParamNatives();  // 21 ProjectManager (_n_onSet, _n_onGet)
  ui::RegisterSelectBoxNatives();     // 22 SelectBox
  ui::RegisterRankingNatives();       // 23 Ranking
  natives::RegisterSystemNatives();   // 24 System
  storage::RegisterFileNatives();     // 25 FileReader, FileWriter
  ui::RegisterMouseManagerNatives();  // 26 MouseManager
  RegisterGenerateNative();           // 27 classes.lang.Boot
}

}  // namespace belno
