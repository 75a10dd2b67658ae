/*
 * Natives behind the script Array class. All but native_init take the element list as argument 1,
 * a host value checked through TValueList::FromValue, and those that produce a result write it
 * into the receiver. A call with too few arguments returns without changing anything. A bad list
 * or an index with no cell raises ERuntimeError. Registration binds the table to
 * classes.lang.Array and records the slot of its _x field, where an Array keeps its list.
 */
#include "natives/kernel_array_natives.h"

#include <exception>
#include <stdexcept>

#include "platform/msgbox.h"
#include "platform/text.h"
#include "vm/arithmetic.h"
#include "vm/kernel_classes.h"
#include "vm/rtti.h"
#include "vm/runtime_error.h"
#include "vm/symbols.h"
#include "vm/value_list.h"
#include "vm/value_ops.h"

namespace belno::natives {
namespace {

TValue* Arg(TValue* receiver, int32_t i) {
  return NativeArg(receiver, i);
}

// Any argument 1 that FromValue rejects raises here, so no native goes on to use a non-list as
// one.
TValueList& NeedList(TValue* receiver) {
  TValueList* list = TValueList::FromValue(Arg(receiver, 1));
  if (!list) throw ERuntimeError(SJ("配列の要素リストが無効です"));
  return *list;
}

// Cell gives nullptr for an index outside the list, which becomes ListIndexError's message for
// that index.
TValue* NeedCell(TValueList& list, int32_t i) {
  TValue* cell = list.Cell(i);
  if (!cell) throw ERuntimeError(ListIndexError(i));
  return cell;
}

extern "C" void ArrayAdd(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  CountArrayCellAdded(NeedList(receiver).Add(Arg(receiver, 2)));
}

extern "C" void ArrayInsert(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 3) return;
  TValueList& list = NeedList(receiver);
  const int32_t i = ValueToInt(Arg(receiver, 2));
  // Count() itself is accepted and appends: with 3 elements, indices 0 to 3 pass and 4 raises.
  if (i < 0 || i > list.Count()) throw ERuntimeError(ListIndexError(i));
  CountArrayCellAdded(list.Insert(i, Arg(receiver, 3)));
}

extern "C" void ArrayInit(TValue* receiver, int32_t, int32_t) {
  auto* list = new TValueList;
  // If storing the handle throws, the receiver never took the list, so it is deleted here rather
  // than lost.
  try {
    StoreHost(receiver, list);
  } catch (...) {
    delete list;
    throw;
  }
}

extern "C" void ArrayGet(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  TValueList& list = NeedList(receiver);
  // An index outside the list raises instead of yielding null.
  AssignValue(receiver, NeedCell(list, ValueToInt(Arg(receiver, 2))));
}

extern "C" void ArraySet(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 3) return;
  TValueList& list = NeedList(receiver);
  AssignValue(NeedCell(list, ValueToInt(Arg(receiver, 2))), Arg(receiver, 3));
}

extern "C" void ArraySize(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // The count comes back as a float, unlike the int that indexOf stores.
  StoreFloat(receiver, static_cast<float>(NeedList(receiver).Count()));
}

// native_free(list): releases every element and frees the cells and the list. The list
// goes even when a release fails (a count was wrong already); the error still aborts.
extern "C" void ArrayFree(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  TValueList* list = &NeedList(receiver);
  try {
    list->Clear();
  } catch (...) {
    delete list;
    throw;
  }
  delete list;
}

// native_delete(list, index): the removed element is the result.
extern "C" void ArrayDelete(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  TValueList& list = NeedList(receiver);
  const int32_t i = ValueToInt(Arg(receiver, 2));
  // The element is assigned to the result while its cell still exists; Delete runs only
  // afterwards, and a bad index raises before anything is removed.
  AssignValue(receiver, NeedCell(list, i));
  list.Delete(i);
}

// Stores the index of the first element of the list (argument 1) that `same` finds equal
// to argument 2, or -1.
template <class Same>
void StoreIndexOf(TValue* receiver, int32_t argCount, Same same) {
  if (argCount < 2) return;
  TValueList& list = NeedList(receiver);
  const TValue* v = Arg(receiver, 2);
  int32_t found = -1;
  // The scan stops at the first match, so with duplicates the lowest index is stored.
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (same(list.Cell(i), v)) {
      found = i;
      break;
    }
  }
  StoreInt(receiver, found);
}

extern "C" void ArrayIndexOf(TValue* receiver, int32_t argCount, int32_t) {
  StoreIndexOf(receiver, argCount,
               [](const TValue* e, const TValue* v) { return CompareValues(e, v) == 0; });
}

extern "C" void ArrayLightIndexOf(TValue* receiver, int32_t argCount, int32_t) {
  StoreIndexOf(receiver, argCount,
               [](const TValue* e, const TValue* v) { return e->tag == v->tag && e->u == v->u; });
}

// _n_pack(list, _): drops, from the last element to the first, every element that
// counts as 0.
extern "C" void ArrayPack(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  TValueList& list = NeedList(receiver);
  // Walking backwards keeps unvisited indices valid as Delete shifts later elements down: [0,5,0]
  // loses index 2, then index 0, leaving [5].
  for (int32_t i = list.Count() - 1; i >= 0; --i)
    if (ValueToInt(list.Cell(i)) == 0) list.Delete(i);
}

constexpr TNativeBinding kArrayNatives[] = {
    {"native_add", &ArrayAdd},         {"_n_insert", &ArrayInsert},
    {"native_init", &ArrayInit},       {"native_get", &ArrayGet},
    {"native_set", &ArraySet},         {"native_size", &ArraySize},
    {"native_free", &ArrayFree},       {"native_delete", &ArrayDelete},
    {"native_indexof", &ArrayIndexOf}, {"native_lightindexof", &ArrayLightIndexOf},
    {"_n_pack", &ArrayPack},
};

}  // namespace

std::span<const TNativeBinding> ArrayNatives() {
  return kArrayNatives;
}

void RegisterArrayNatives() {
  BindNatives(ArrayClass, "classes.lang.Array", kArrayNatives);
  // -1 when the class is absent or has no _x field; only the second case is reported, by a message
  // box and not by an error.
  ArrayListField = ArrayClass ? ArrayClass->FieldIndex(InternSymbol("_x")) : -1;
  if (ArrayClass && ArrayListField < 0)
    platform::ShowMessageBox(SJ("クラスclasses.lang.Arrayにメンバ変数_xがありません"));
}

}  // namespace belno::natives
