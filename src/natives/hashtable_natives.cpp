#include "natives/hashtable_natives.h"

#include <cstdint>
#include <memory>

#include "natives/hashtable.h"
#include "platform/text.h"
#include "vm/runtime_error.h"
#include "vm/value_ops.h"

namespace belno::natives {
namespace {

// The table passed as argument 1. Anything else (a destroyed table included) is a
// run-time error: using it would read memory that is no table. The message does not
// show the value: the display text of a host value that was freed cannot be read.
TAbstractHashtable* TableArg(TValue* receiver) {
  const TValue* arg = NativeArg(receiver, 1);
  if (TAbstractHashtable* table = TAbstractHashtable::FromValue(arg)) return table;
  throw ERuntimeError("HashTable" + SJ(":無効なハンドルです"));
}

extern "C" void InitLight(TValue* receiver, int32_t, int32_t) {
  StoreHost(NativeSelf(receiver), new TLightHashtable);
}

extern "C" void InitByValue(TValue* receiver, int32_t, int32_t) {
  StoreHost(NativeSelf(receiver), new THashtable);
}

extern "C" void Get(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  TableArg(receiver)->Get(*NativeArg(receiver, 2), NativeSelf(receiver));
}

extern "C" void Put(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 3) return;
  TableArg(receiver)->Put(*NativeArg(receiver, 2), *NativeArg(receiver, 3));
}

extern "C" void StartFind(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  TableArg(receiver)->StartIteration();
}

extern "C" void HasNext(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  StoreInt(NativeSelf(receiver), TableArg(receiver)->HasNext() ? 1 : 0);
}

extern "C" void NextKey(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  TableArg(receiver)->NextKey(NativeSelf(receiver));
}

// _n_remove(table, key): the removed value; null (and the table unchanged) when absent.
extern "C" void Remove(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  TableArg(receiver)->Remove(*NativeArg(receiver, 2), NativeSelf(receiver));
}

extern "C" void Size(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  StoreInt(NativeSelf(receiver), TableArg(receiver)->Size());
}

extern "C" void Destroy(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  std::unique_ptr<TAbstractHashtable> table(TableArg(receiver));
  table->Clear();  // may raise a count error; the table is freed all the same
}

constexpr TNativeBinding kAbstractNatives[] = {
    {"_n_get", &Get},         {"_n_put", &Put},         {"_n_startFind", &StartFind},
    {"_n_hasNext", &HasNext}, {"_n_nextKey", &NextKey}, {"_n_remove", &Remove},
    {"_n_size", &Size},       {"_n_destroy", &Destroy},
};
constexpr TNativeBinding kLightNatives[] = {{"_n_init", &InitLight}};
constexpr TNativeBinding kByValueNatives[] = {{"_n_init", &InitByValue}};

}  // namespace

std::span<const TNativeBinding> AbstractHashTableNatives() {
  return kAbstractNatives;
}
std::span<const TNativeBinding> LightHashTableNatives() {
  return kLightNatives;
}
std::span<const TNativeBinding> HashTableNatives() {
  return kByValueNatives;
}

void RegisterHashtableNatives() {
  BindNatives(KernelClass("AbstractHashTable"), "AbstractHashTable", kAbstractNatives);
  BindNatives(KernelClass("LightHashTable"), "LightHashTable", kLightNatives);
  BindNatives(KernelClass("HashTable"), "HashTable", kByValueNatives);
}

}  // namespace belno::natives
