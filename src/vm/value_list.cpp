#include "vm/value_list.h"

#include <exception>
#include <stdexcept>
#include <typeinfo>

#include "vm/host_registry.h"
#include "vm/kernel_classes.h"
#include "vm/low_memory.h"
#include "vm/pointer_set.h"
#include "vm/rtti.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

int64_t cellsAllocated = 0;
int64_t cellsFreed = 0;

PointerSet& ArrayCells() {
  static auto* cells = new PointerSet;
  return *cells;
}

int32_t liveLists = 0;

TValue* NewCell() {
  auto* cell = static_cast<TValue*>(LowAlloc(sizeof(TValue)));
  *cell = TValue::Null();
  ++cellsAllocated;
  return cell;
}

void FreeCell(TValue* cell) {
  ArrayCells().erase(cell);
  LowFree(cell, sizeof(TValue));
  ++cellsFreed;
}

}  // namespace

std::string ListIndexError(int32_t i) {
  return "List index out of bounds (" + std::to_string(i) + ")";
}

TValueList::TValueList() {
  ++liveLists;
}

TValueList::~TValueList() {
  --liveLists;
  WithdrawHost(this);
  for (size_t i = cells_.size(); i-- > 0;) {
    try {
      ValueRelease(cells_[i]);
    } catch (const std::exception&) {
      // The count was wrong already; the cell goes all the same.
    }
    FreeCell(cells_[i]);
  }
}

TValueList* TValueList::FromValue(const TValue* v) {
  // TValueList is final: comparing the dynamic type is exact, and cheaper than the
  // dynamic_cast of LiveHost for every element an Array native reads or writes.
  THostObject* host = v && v->tag == vkHost ? HostOf(*v) : nullptr;
  return host && typeid(*host) == typeid(TValueList) ? static_cast<TValueList*>(host) : nullptr;
}

int32_t TValueList::LiveCount() {
  return liveLists;
}

TValue* TValueList::Add(const TValue* v) {
  return Insert(Count(), v);
}

TValue* TValueList::Add() {
  return Insert(Count(), nullptr);
}

TValue* TValueList::Insert(int32_t i, const TValue* v) {
  if (i < 0 || i > Count()) throw std::out_of_range(ListIndexError(i));
  // Room first, so that the cell cannot be lost after allocation; growing by half keeps
  // a long array from copying all its cells at every element added.
  if (cells_.size() == cells_.capacity()) cells_.reserve(cells_.size() + cells_.size() / 2 + 8);
  TValue* cell = NewCell();
  if (v) AssignValue(cell, v);
  cells_.insert(cells_.begin() + i, cell);
  return cell;
}

void TValueList::Delete(int32_t i) {
  if (i < 0 || i >= Count()) throw std::out_of_range(ListIndexError(i));
  TValue* cell = cells_[static_cast<size_t>(i)];
  cells_.erase(cells_.begin() + i);
  try {
    ValueRelease(cell);
  } catch (...) {
    FreeCell(cell);
    throw;
  }
  FreeCell(cell);
}

void TValueList::Clear() {
  while (!cells_.empty()) Delete(Count() - 1);
}

int64_t ValueCellsAllocated() {
  return cellsAllocated;
}
int64_t ValueCellsFreed() {
  return cellsFreed;
}
void CountArrayCellAdded(const TValue* cell) {
  ArrayCells().insert(cell);
}
int64_t ArrayCellsLive() {
  return static_cast<int64_t>(ArrayCells().size());
}
int32_t ValueCellLiveCount() {
  return static_cast<int32_t>(cellsAllocated - cellsFreed);
}

TValueList* ArrayElements(const TValue* array) {
  if (array->tag != vkObject || !ArrayClass) return nullptr;
  TInstance* inst = ObjectOf(*array);
  TRTTI* cls = inst->Class();
  if (!cls->InheritsFrom(ArrayClass)) return nullptr;
  if (ArrayListField < 0 || ArrayListField >= cls->InstanceFieldCount()) return nullptr;
  return TValueList::FromValue(&inst->Fields()[ArrayListField]);
}

}  // namespace belno
