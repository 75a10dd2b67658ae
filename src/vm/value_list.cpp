#include "vm/value_list.h"

#include <stdexcept>

#include "compiler/rtti.h"
#include "vm/kernel_classes.h"

namespace belno {
namespace {

int32_t liveCells = 0;

TValue* NewCell() {
  auto* cell = static_cast<TValue*>(LowAlloc(sizeof(TValue)));
  *cell = TValue::Null();
  ++liveCells;
  return cell;
}

void FreeCell(TValue* cell) {
  LowFree(cell, sizeof(TValue));
  --liveCells;
}

}  // namespace

int32_t ValueCellLiveCount() {
  return liveCells;
}

TValueList::~TValueList() {
  for (TValue* cell : cells_) FreeCell(cell);
}

TValue* TValueList::Add() {
  cells_.reserve(cells_.size() + 1);  // so that a failure cannot lose the cell
  TValue* cell = NewCell();
  cells_.push_back(cell);
  return cell;
}

TValue* TValueList::Insert(int32_t i) {
  if (i < 0 || i > Count())
    throw std::out_of_range("list index out of bounds (" + std::to_string(i) + ")");
  cells_.reserve(cells_.size() + 1);
  TValue* cell = NewCell();
  cells_.insert(cells_.begin() + i, cell);
  return cell;
}

void TValueList::Delete(int32_t i) {
  if (i < 0 || i >= Count())
    throw std::out_of_range("list index out of bounds (" + std::to_string(i) + ")");
  FreeCell(cells_[static_cast<size_t>(i)]);
  cells_.erase(cells_.begin() + i);
}

TValueList* ArrayElements(const TValue* array) {
  if (array->tag != vkObject || !ArrayClass) return nullptr;
  TInstance* inst = ObjectOf(*array);
  TRTTI* cls = inst->Class();
  if (!cls->InheritsFrom(ArrayClass)) return nullptr;
  if (ArrayListField < 0 || ArrayListField >= cls->InstanceFieldCount()) return nullptr;
  const TValue& list = inst->Fields()[ArrayListField];
  if (list.tag != vkHost) return nullptr;
  return dynamic_cast<TValueList*>(HostOf(list));
}

}  // namespace belno
