/*
 * Implements the script natives of the BuiltInResource and custom resource kernel classes, and
 * binds them by name through two tables. Each native reads the resource from its first argument
 * and writes its answer into the receiver's self slot. A call with no argument returns at once
 * without writing anything. The three text getters share one template that is parameterised by a
 * reader function, so a missing resource gives the integer 0 for all three. The Register functions
 * bind each table to its kernel class, and the span accessors expose the same tables without
 * binding them.
 */
#include "resources/resource_script_natives.h"

#include <memory>

#include "natives/array_from_list.h"
#include "platform/text.h"
#include "resources/custom_resource.h"
#include "resources/resource_list.h"
#include "vm/resource_paths.h"
#include "vm/value_list.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

// Argument index 1 is taken as the resource; every caller tests the result for null before using
// it.
TResource* ResourceArg(TValue* receiver) {
  return ResourceOf(NativeArg(receiver, 1));
}

// _n_getSubRes(res): an Array of host references to the children of a list; null for
// any other resource.
extern "C" void GetSubRes(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  auto* list = dynamic_cast<TResourceList*>(ResourceArg(receiver));
  if (!list) {
    StoreNull(NativeSelf(receiver));
    return;
  }
  auto items = std::make_unique<TValueList>();
  // Each child becomes a host reference in list order, so the Array mirrors Children as they stand
  // at the call; children added or removed later are not in it.
  for (TResource* child : list->Children) {
    const TValue ref = HostValue(child);
    items->Add(&ref);
  }
  natives::AssignNewArray(NativeSelf(receiver), std::move(items),
                          SJ("リソースの一覧を配列にできません"));
}

// _n_getCustomRes(res): the object of a custom resource; null for any other resource.
extern "C" void GetCustomRes(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  auto* custom = dynamic_cast<TCustomResource*>(ResourceArg(receiver));
  // A custom resource whose object is not set also yields null.
  if (!custom || !custom->Object()) {
    StoreNull(NativeSelf(receiver));
    return;
  }
  AssignValue(NativeSelf(receiver), &custom->ObjectValue);
}

// _n_addSubRes, _n_delSubRes, _n_onInit, _n_save: accepted and ignored.
extern "C" void Ignore(TValue*, int32_t, int32_t) {}

// The name, source path or tree path of the resource; 0 when the argument names none.
template <std::string (*Text)(const TResource*)>
void StoreResourceText(TValue* receiver, int32_t argCount) {
  if (argCount < 1) return;
  const TResource* resource = ResourceArg(receiver);
  if (!resource) {
    StoreInt(NativeSelf(receiver), 0);
    return;
  }
  StoreString(NativeSelf(receiver), Text(resource));
}

std::string NameOf(const TResource* r) {
  return r->Name;
}
std::string SrcOf(const TResource* r) {
  return r->Src;
}

// GetName, GetURL and GetFullPath differ only in the reader they pass: the Name field, the Src
// field, or FullPath's dotted path.
extern "C" void GetName(TValue* receiver, int32_t argCount, int32_t) {
  StoreResourceText<&NameOf>(receiver, argCount);
}
extern "C" void GetURL(TValue* receiver, int32_t argCount, int32_t) {
  StoreResourceText<&SrcOf>(receiver, argCount);
}
extern "C" void GetFullPath(TValue* receiver, int32_t argCount, int32_t) {
  StoreResourceText<&FullPath>(receiver, argCount);
}

constexpr natives::TNativeBinding kBuiltInResourceNatives[] = {
    {"_n_getSubRes", &GetSubRes}, {"_n_getCustomRes", &GetCustomRes},
    {"_n_addSubRes", &Ignore},    {"_n_delSubRes", &Ignore},
    {"_n_onInit", &Ignore},       {"_n_save", &Ignore},
};

constexpr natives::TNativeBinding kCustomResourceNatives[] = {
    {"_n_getName", &GetName},
    {"_n_getURL", &GetURL},
    {"_n_getFullPath", &GetFullPath},
};

}  // namespace

std::span<const natives::TNativeBinding> BuiltInResourceNatives() {
  return kBuiltInResourceNatives;
}
std::span<const natives::TNativeBinding> CustomResourceNatives() {
  return kCustomResourceNatives;
}

void RegisterCustomResourceNatives() {
  natives::BindNatives(natives::KernelClass("classes.customres.CustomResource"),
                       "classes.customres.CustomResource", kCustomResourceNatives);
}

void RegisterBuiltInResourceNatives() {
  natives::BindNatives(natives::KernelClass("BuiltInResource"), "BuiltInResource",
                       kBuiltInResourceNatives);
}

}  // namespace belno
