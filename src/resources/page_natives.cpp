#include "resources/page_natives.h"

#include "resources/generator.h"
#include "resources/page_loader.h"
#include "resources/project_manager.h"
#include "vm/process.h"
#include "vm/runtime_error.h"
#include "vm/value_ops.h"

namespace belno {

extern "C" void GetPageHashCodeNative(TValue* receiver, int32_t, int32_t) {
  StoreInt(NativeSelf(receiver), PageHashCode());
}

extern "C" void SetGenAttrNative(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 3) return;
  // Objects that no generator placed pass what their _generator holds (null): nothing
  // to record.
  if (TGenerator* generator = GeneratorOf(NativeArg(receiver, 1)))
    SetInstAttr(generator, ValueToText(NativeArg(receiver, 2)),
                ValueToSource(NativeArg(receiver, 3)));
}

namespace {

// _changeAttr(generator, name, value): as _n_setGenAttr with the value's display text.
extern "C" void ChangeAttr(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 3) return;
  TGenerator* generator = GeneratorOf(NativeArg(receiver, 1));
  if (!generator) throw ERuntimeError("invalid generator at chattr");
  SetInstAttr(generator, ValueToText(NativeArg(receiver, 2)), ValueToText(NativeArg(receiver, 3)));
}

// Page._n_open(file): the page opens at the next pass of the frame loop.
extern "C" void OpenPage(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  PrjManager().RequestPage(ValueToText(NativeArg(receiver, 1)), DesignMode);
}

extern "C" void CurrentPageName(TValue* receiver, int32_t, int32_t) {
  StoreString(NativeSelf(receiver), PrjManager().CurrentPageName);
}

extern "C" void SetParam(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  PrjManager().SetParam(ValueToText(NativeArg(receiver, 1)), ValueToText(NativeArg(receiver, 2)));
}

extern "C" void GetParam(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  StoreString(NativeSelf(receiver), PrjManager().GetParam(ValueToText(NativeArg(receiver, 1))));
}

constexpr natives::TNativeBinding kPageNatives[] = {{"_n_open", &OpenPage}};
constexpr natives::TNativeBinding kCurrentPageNatives[] = {
    {"_n_currentPageName", &CurrentPageName}};
constexpr natives::TNativeBinding kParamNatives[] = {{"_n_onSet", &SetParam},
                                                     {"_n_onGet", &GetParam}};
constexpr natives::TNativeBinding kCharNatives[] = {{"_changeAttr", &ChangeAttr}};

}  // namespace

void RegisterPageOpenNative() {
  natives::BindNatives(natives::KernelClass("Page"), "Page", kPageNatives);
}

void RegisterCurrentPageNative() {
  natives::BindNatives(natives::KernelClass("ProjectManager"), "ProjectManager",
                       kCurrentPageNatives);
}

void RegisterProjectParamNatives() {
  natives::BindNatives(natives::KernelClass("ProjectManager"), "ProjectManager", kParamNatives);
}

void RegisterCharNatives() {
  natives::BindNatives(natives::KernelClass("classes.game.Char"), "classes.game.Char",
                       kCharNatives);
}

}  // namespace belno
