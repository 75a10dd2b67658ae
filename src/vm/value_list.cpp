#include "vm/value_list.h"

#include <exception>

#include "compiler/rtti.h"
#include "vm/kernel_classes.h"
#include "vm/low_memory.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

int64_t cellsAllocated = 0;
int64_t cellsFreed = 0;

TValue* NewCell() {
  auto* cell = static_cast<TValue*>(LowAlloc(sizeof(TValue)));
  *cell = TValue::Null();
  ++cellsAllocated;
  return cell;
}

void FreeCell(TValue* cell) {
  LowFree(cell, sizeof(TValue));
  ++cellsFreed;
}

}  // namespace

TValueList::~TValueList() {
  for (size_t i = cells_.size(); i-- > 0;) {
    try {
      ValueRelease(cells_[i]);
    } catch (const std::exception&) {
      // The count was wrong already; the cell goes all the same.
    }
    FreeCell(cells_[i]);
  }
}

TValue* TValueList::Add(const TValue* v) {
  return Insert(Count(), v);
}

TValue* TValueList::Insert(int32_t i, const TValue* v) {
  cells_.reserve(cells_.size() + 1);  // so that the cell cannot be lost after allocation
  TValue* cell = NewCell();
  AssignValue(cell, v);
  cells_.insert(cells_.begin() + i, cell);
  return cell;
}

void TValueList::Delete(int32_t i) {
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
