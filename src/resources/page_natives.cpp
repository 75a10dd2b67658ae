/*
 * Binds the script-visible natives of Page and ProjectManager to C++ functions that forward to the
 * single project manager. Opening a page only records a request, which the page loader acts on at
 * a later pass; the page-name and parameter natives read or write the manager's state directly.
 * Each binding table is exposed as a span and bound to its kernel class by a registration function
 * of its own.
 */
#include "resources/page_natives.h"

#include "resources/page_loader.h"
#include "resources/project_manager.h"
#include "vm/process.h"
#include "vm/value_ops.h"

namespace belno {

namespace {

// Page._n_open(file): the page opens at the next pass of the frame loop.
extern "C" void OpenPage(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // The current DesignMode is stored with the request, so the page later opens in the mode the
  // script was running in.
  PrjManager().RequestPage(ValueToText(NativeArg(receiver, 1)), DesignMode);
}

extern "C" void CurrentPageName(TValue* receiver, int32_t, int32_t) {
  StoreString(NativeSelf(receiver), PrjManager().CurrentPageName);
}

// Both a name and a value are needed; with fewer arguments the parameters stay unchanged.
extern "C" void SetParam(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  PrjManager().SetParam(ValueToText(NativeArg(receiver, 1)), ValueToText(NativeArg(receiver, 2)));
}

extern "C" void GetParam(TValue* receiver, int32_t argCount, int32_t) {
  // Without a name argument nothing is stored into the receiver.
  if (argCount < 1) return;
  StoreString(NativeSelf(receiver), PrjManager().GetParam(ValueToText(NativeArg(receiver, 1))));
}

constexpr natives::TNativeBinding kPageNatives[] = {{"_n_open", &OpenPage}};
constexpr natives::TNativeBinding kCurrentPageNatives[] = {
    {"_n_currentPageName", &CurrentPageName}};
constexpr natives::TNativeBinding kParamNatives[] = {{"_n_onSet", &SetParam},
                                                     {"_n_onGet", &GetParam}};

}  // namespace

std::span<const natives::TNativeBinding> PageNatives() {
  return kPageNatives;
}
std::span<const natives::TNativeBinding> CurrentPageNatives() {
  return kCurrentPageNatives;
}
std::span<const natives::TNativeBinding> ProjectParamNatives() {
  return kParamNatives;
}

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

}  // namespace belno
