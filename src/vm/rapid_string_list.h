// An ordered list of names held as symbol ids.
//
// Class records keep their member-variable names in one; the position of a name is
// its field slot. Find takes a hint (the position found last time at the same lookup
// site), so repeated lookups on objects of one class cost a single comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace belno {

class TRapidStringList {
 public:
  struct Entry {
    int32_t symbol;
    uint32_t reserved;  // written 0, never read
  };

  // Interns `name` and appends it; returns its position.
  int32_t Add(std::string_view name);
  int32_t AddSymbol(int32_t symbol);
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  int32_t SymbolAt(int32_t i) const { return entries_[static_cast<size_t>(i)].symbol; }
  const std::string& NameAt(int32_t i) const;
  void Delete(int32_t i);
  void Clear();

  // The position of `symbol`: `hint` when it is a valid position holding the symbol,
  // else the last position holding it (searching from the end), else -1. `hint`
  // becomes the result.
  int32_t Find(int32_t symbol, int32_t& hint) const {
    if (hint >= 0 && hint < Count() && entries_[static_cast<size_t>(hint)].symbol == symbol)
      return hint;
    return hint = FindFromEnd(symbol);
  }
  int32_t Find(int32_t symbol) const {
    int32_t hint = -1;
    return Find(symbol, hint);
  }

 private:
  int32_t FindFromEnd(int32_t symbol) const;
  std::vector<Entry> entries_;
};

}  // namespace belno
