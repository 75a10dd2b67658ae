#include "natives/reflection_natives.h"

#include <algorithm>
#include <cstdint>

#include "vm/kernel_classes.h"
#include "vm/rtti.h"
#include "vm/string_body.h"
#include "vm/symbols.h"
#include "vm/value_ops.h"

namespace belno::natives {
namespace {

// The members an instance really has: the class's names laid out in its blocks.
int32_t MemberCount(const TInstance* inst) {
  const TRTTI* cls = inst ? inst->Class() : nullptr;
  if (!cls) return 0;
  return std::min(cls->InstanceFieldCount(), cls->FieldNames.Count());
}

// The receiver's member slot at the position in argument 1, or nullptr.
TValue* MemberAt(TValue* receiver, int32_t* index = nullptr) {
  TInstance* inst = ValueToObject(NativeSelf(receiver));
  const int32_t i = ValueToInt(NativeArg(receiver, 1));
  if (i < 0 || i >= MemberCount(inst)) return nullptr;
  if (index) *index = i;
  return &inst->Fields()[i];
}

extern "C" void GetValueByIndex(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // AssignValue copies the member before it lets go of the receiver.
  TValue* member = MemberAt(receiver);
  if (member) {
    AssignValue(NativeSelf(receiver), member);
  } else {
    StoreNull(NativeSelf(receiver));
  }
}

extern "C" void SetValueByIndex(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  TValue* member = MemberAt(receiver);
  if (!member) return;
  // Any member of a String may be its body: from now on a String's text can change
  // behind the caches that rely on it.
  const TInstance* self = ValueToObject(NativeSelf(receiver));
  if (self && self->Class() == StringClass) NoteStringBodyExposed();
  AssignValue(member, NativeArg(receiver, 2));
}

extern "C" void GetValueCount(TValue* receiver, int32_t, int32_t) {
  StoreInt(NativeSelf(receiver), MemberCount(ValueToObject(NativeSelf(receiver))));
}

extern "C" void GetValueName(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  int32_t i = -1;
  if (!MemberAt(receiver, &i)) {
    StoreNull(NativeSelf(receiver));
    return;
  }
  const TRTTI* cls = ValueToObject(NativeSelf(receiver))->Class();
  const std::string name = cls->FieldNames.NameAt(i);  // a copy: the receiver goes next
  StoreString(NativeSelf(receiver), name);
}

extern "C" void GetValueIndex(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const TInstance* inst = ValueToObject(NativeSelf(receiver));
  int32_t index = -1;
  if (inst && inst->Class()) {
    const int32_t symbol = FindSymbol(ValueToText(NativeArg(receiver, 1)));
    if (symbol >= 0) index = inst->Class()->FieldIndex(symbol);
    if (index >= MemberCount(inst)) index = -1;
  }
  StoreInt(NativeSelf(receiver), index);
}

extern "C" void IsInt(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  StoreInt(NativeSelf(receiver), NativeArg(receiver, 1)->tag == vkInt ? 1 : 0);
}

extern "C" void IsFloat(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  StoreInt(NativeSelf(receiver), NativeArg(receiver, 1)->tag == vkFloat ? 1 : 0);
}

constexpr TNativeBinding kReflectionNatives[] = {
    {"_n_getValueByIndex", &GetValueByIndex},
    {"_n_setValueByIndex", &SetValueByIndex},
    {"_n_getValueCount", &GetValueCount},
    {"_n_getValueName", &GetValueName},
    {"_n_getValueIndex", &GetValueIndex},
    {"isInt", &IsInt},
    {"isFloat", &IsFloat},
};

}  // namespace

std::span<const TNativeBinding> ReflectionNatives() {
  return kReflectionNatives;
}

void RegisterReflectionNatives() {
  BindNatives(ObjectClass, "classes.lang.Object", kReflectionNatives);
}

}  // namespace belno::natives
