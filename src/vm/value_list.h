// The element list of an Array: a host object holding value cells.
//
// An Array object keeps its elements in one of these, named by a vkHost value in its
// field "_x". Each element is a separately allocated value cell; a cell holding an
// object holds a counted reference. Cells live in the low arena, like every slot a
// script value can stand for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/value.h"

namespace belno {

class TValueList : public THostObject {
 public:
  TValueList() = default;
  // Frees the cells without releasing what they hold (the Array's free native releases
  // the elements first).
  ~TValueList() override;
  TValueList(const TValueList&) = delete;
  TValueList& operator=(const TValueList&) = delete;

  std::string HostClassName() const override { return "TList"; }

  int32_t Count() const { return static_cast<int32_t>(cells_.size()); }
  // The cell at `i`; nullptr outside the list.
  TValue* Cell(int32_t i) const {
    return i >= 0 && i < Count() ? cells_[static_cast<size_t>(i)] : nullptr;
  }
  // A new null cell appended, or inserted before position `i` (0..Count()).
  TValue* Add();
  TValue* Insert(int32_t i);
  // Removes and frees the cell at `i` without releasing its value.
  void Delete(int32_t i);

 private:
  std::vector<TValue*> cells_;
};

// Value cells allocated and not yet freed, for the collector's statistics line.
int32_t ValueCellLiveCount();

// The element list named by an Array's "_x" field, or nullptr when `array` is not an
// Array object or holds no list.
TValueList* ArrayElements(const TValue* array);

}  // namespace belno
