// A host list of value cells: the element storage of an Array.
//
// Each element is a cell of its own, one TValue allocated in the low arena, so that a
// reference to an element (a vkRef naming the cell) stays valid while other elements
// are added or removed. A cell holds a counted reference when it holds an object.
// Scripts hold the list as a vkHost value (the Array's "_x" field); lists are not
// counted and live until a native frees them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/value.h"

namespace belno {

class TValueList : public THostObject {
 public:
  TValueList() = default;
  // Releases what the cells still hold (a failing release is ignored here; call
  // Clear first to see it) and frees them.
  ~TValueList() override;
  TValueList(const TValueList&) = delete;
  TValueList& operator=(const TValueList&) = delete;

  std::string HostClassName() const override { return "TValueList"; }

  int32_t Count() const { return static_cast<int32_t>(cells_.size()); }
  // The cell at `i`; nullptr outside 0..Count-1.
  TValue* Cell(int32_t i) const {
    return i >= 0 && i < Count() ? cells_[static_cast<size_t>(i)] : nullptr;
  }

  // Appends a new cell holding a counted copy of `v`; returns the cell.
  TValue* Add(const TValue* v);
  // Inserts a new cell holding a counted copy of `v` before position `i` (0..Count).
  TValue* Insert(int32_t i, const TValue* v);
  // Releases what the cell at `i` holds, frees it and closes the gap.
  void Delete(int32_t i);
  // Deletes every cell, from the last to the first.
  void Clear();

 private:
  std::vector<TValue*> cells_;
};

// Value cells allocated since the program started, and those freed since.
int64_t ValueCellsAllocated();
int64_t ValueCellsFreed();

// The element list named by an Array's "_x" field, or nullptr when `array` is not an
// Array object or holds no list there.
TValueList* ArrayElements(const TValue* array);

}  // namespace belno
