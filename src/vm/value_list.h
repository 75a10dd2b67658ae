// A host list of value cells: the element storage of an Array.
//
// An Array object keeps its elements in one of these, named by a vkHost value in its
// field "_x" (ArrayListField). Each element is a cell of its own, one TValue allocated
// in the low arena, so that a reference to an element (a vkRef naming the cell) stays
// valid while other elements are added or removed. A cell holds a counted reference
// when it holds an object. Lists are not counted and live until a native frees them.
//
// A vkHost value can be forged by a script (TObject) or outlive its list, so every
// live list is registered and FromValue accepts only registered ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/value.h"

namespace belno {

class TValueList final : public THostObject {
 public:
  TValueList();
  // Releases what the cells still hold (a failing release is ignored here; call
  // Clear first to see it) and frees them.
  ~TValueList() override;
  TValueList(const TValueList&) = delete;
  TValueList& operator=(const TValueList&) = delete;

  std::string HostClassName() const override { return "TList"; }

  // The live list `v` names, or nullptr when `v` is no vkHost value naming one.
  static TValueList* FromValue(const TValue* v);
  static int32_t LiveCount();

  int32_t Count() const { return static_cast<int32_t>(cells_.size()); }
  // The cell at `i`; nullptr outside 0..Count-1.
  TValue* Cell(int32_t i) const {
    return i >= 0 && i < Count() ? cells_[static_cast<size_t>(i)] : nullptr;
  }

  // Appends a new cell holding a counted copy of `v`; returns the cell.
  TValue* Add(const TValue* v);
  // Appends a new null cell.
  TValue* Add();
  // Inserts a new cell holding a counted copy of `v` (or null) before position `i`
  // (0..Count); raises std::out_of_range "List index out of bounds (i)" otherwise.
  TValue* Insert(int32_t i, const TValue* v);
  TValue* Insert(int32_t i) { return Insert(i, nullptr); }
  // Releases what the cell at `i` holds, frees it and closes the gap; raises
  // std::out_of_range outside 0..Count-1. The cell is freed even when the release fails.
  void Delete(int32_t i);
  // Deletes every cell, from the last to the first.
  void Clear();

 private:
  std::vector<TValue*> cells_;
};

// The text of the list's index error: "List index out of bounds (" + i + ")".
std::string ListIndexError(int32_t i);

// Value cells allocated since the program started, those freed since, and those live
// (the collector's statistics line).
int64_t ValueCellsAllocated();
int64_t ValueCellsFreed();
int32_t ValueCellLiveCount();

// Cells the Array natives added (native_add, _n_insert) and not freed yet: the
// collector's "list=" counter. Only a cell counted when added is counted when freed, so
// lists that other host code fills and empties leave the figure as it was.
void CountArrayCellAdded(const TValue* cell);
int64_t ArrayCellsLive();

// The element list named by an Array's "_x" field, or nullptr when `array` is not an
// Array object or holds no live list.
TValueList* ArrayElements(const TValue* array);

}  // namespace belno
