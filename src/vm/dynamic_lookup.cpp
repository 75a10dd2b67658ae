#include "vm/dynamic_lookup.h"

#include <string>

#include "base/console.h"
#include "platform/text.h"
#include "vm/functions.h"
#include "vm/kernel_classes.h"
#include "vm/process.h"
#include "vm/rtti.h"
#include "vm/runtime_error.h"
#include "vm/symbols.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

// "x は初期化されていないため" / "x はオブジェクトではないため": why a value has no members.
std::string WhyNoMembers(const TValue& v) {
  return ValueToText(&v) +
         (v.tag == vkUnset ? SJ("は初期化されていないため") : SJ("はオブジェクトではないため"));
}

// "#" + index: the name of a member known only by its number.
std::string NumberName(uint32_t index) {
  std::string name(1, '#');
  name += std::to_string(index);
  return name;
}

// The class whose code the current frame runs: the function's owner, or for main code
// the class of the base receiver.
TRTTI* RunningClass(TProcess* p) {
  if (TNormalFunction* fn = p->CurrentFunction()) return fn->OwnerClass;
  const TValue* receiver = p->StackTop();
  return receiver->tag == vkObject ? ObjectOf(*receiver)->Class() : nullptr;
}

std::string FieldName(TProcess* p, const TValue& receiver, uint32_t index) {
  TRTTI* cls = receiver.tag == vkObject ? ObjectOf(receiver)->Class() : RunningClass(p);
  if (cls && index < static_cast<uint32_t>(cls->FieldNames.Count()))
    return cls->FieldNames.NameAt(static_cast<int32_t>(index));
  return NumberName(index);
}

}  // namespace

TValue* ErrorSlot() {
  // In the low arena: references to it are 32-bit values like any other.
  static TValue* slot = [] {
    auto* s = static_cast<TValue*>(LowAlloc(sizeof(TValue)));
    *s = TValue::Null();
    return s;
  }();
  return slot;
}

TValue* LookUpFieldSlow(TProcess* p, const TValue& receiver, int32_t symbol, uint32_t* cacheWord) {
  if (receiver.tag == vkObject) {
    int32_t hint = static_cast<int32_t>(*cacheWord);
    if (TValue* slot = FieldSlot(ObjectOf(receiver), symbol, hint)) {
      *cacheWord = static_cast<uint32_t>(hint);
      return slot;
    }
    *cacheWord = 0;
    ReportRuntimeError(p, SJ("変数") + SymbolName(symbol) + SJ("は定義されていません"));
  } else if (receiver.tag != vkError) {
    ReportRuntimeError(p, WhyNoMembers(receiver) + SJ("、メンバ変数") + SymbolName(symbol) +
                              SJ("を参照できません"));
  }
  return nullptr;
}

TValue* StaticFieldSlow(TProcess* p, const TValue& receiver, uint32_t index) {
  std::string name = FieldName(p, receiver, index);
  if (receiver.tag == vkObject) {
    TInstance* inst = ObjectOf(receiver);
    if (index < static_cast<uint32_t>(inst->Class()->InstanceFieldCount()))
      return &inst->Fields()[index];
    ReportRuntimeError(p, SJ("変数") + name + SJ("は定義されていません"));
  } else if (receiver.tag != vkError) {
    ReportRuntimeError(p,
                       WhyNoMembers(receiver) + SJ("、メンバ変数") + name + SJ("を参照できません"));
  }
  return nullptr;
}

TNormalFunction* ResolveCallSlow(TProcess* p, const TValue& receiver, int32_t symbol,
                                 uint32_t* cacheWord) {
  const std::string& name = SymbolName(symbol);
  TRTTI* cls = nullptr;
  std::string failure;
  int32_t hint = static_cast<int32_t>(*cacheWord);
  if (receiver.tag == vkObject) {
    cls = ObjectOf(receiver)->Class();
    TFunction* fn = cls->FindMethodFromEnd(symbol, hint);
    *cacheWord = static_cast<uint32_t>(hint);
    if (fn && fn->IsNative) throw ERuntimeError(SJ("Native関数") + name + SJ("は呼び出せません"));
    if (fn) return static_cast<TNormalFunction*>(fn);
    *cacheWord = 0;
    hint = 0;
    failure = SJ("メソッド") + name + SJ("は定義されていません");
  } else {
    cls = ObjectClass;
    hint = -1;
    failure = WhyNoMembers(receiver) + SJ("、メソッド") + name + SJ("を呼び出せません");
  }
  TFunction* hook = cls ? cls->FindMethodFromEnd(SymErrorHook, hint) : nullptr;
  if (receiver.tag == vkObject) *cacheWord = static_cast<uint32_t>(hint);
  // With a hook the failure is reported once and the hook runs; without one the same text
  // aborts the process and is reported by that, so it is not shown twice.
  if (hook && receiver.tag != vkError) ReportRuntimeError(p, failure);
  if (hook && hook->IsNative)
    throw ERuntimeError(SJ("Native関数") + hook->NameText() + SJ("は呼び出せません"));
  if (hook) return static_cast<TNormalFunction*>(hook);
  // The error that made the vkError value was reported already.
  if (receiver.tag == vkError) return nullptr;
  throw ERuntimeError(failure);
}

int32_t MethodSymbolAt(TProcess* p, uint32_t index) {
  TRTTI* cls = RunningClass(p);
  if (TFunction* fn = cls ? cls->MethodAt(static_cast<int32_t>(index)) : nullptr) return fn->Name;
  return InternSymbol(NumberName(index));
}

}  // namespace belno
