/*
 * Keeps names as interned symbol ids, so Find compares integers rather than text. A position stays
 * stable until Delete removes an earlier entry and shifts the later ones down.
 */
#include "vm/rapid_string_list.h"

#include "vm/symbols.h"

namespace belno {

int32_t TRapidStringList::Add(std::string_view name) {
  return AddSymbol(InternSymbol(name));
}

int32_t TRapidStringList::AddSymbol(int32_t symbol) {
  entries_.push_back({symbol, 0});
  return Count() - 1;
}

const std::string& TRapidStringList::NameAt(int32_t i) const {
  return SymbolName(SymbolAt(i));
}

void TRapidStringList::Delete(int32_t i) {
  if (i < 0 || i >= Count()) return;
  entries_.erase(entries_.begin() + i);
}

void TRapidStringList::Clear() {
  while (!entries_.empty()) entries_.pop_back();
}

// Searching from the end makes a repeated symbol resolve to its latest position.
int32_t TRapidStringList::FindFromEnd(int32_t symbol) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (entries_[static_cast<size_t>(i)].symbol == symbol) return i;
  return -1;
}

}  // namespace belno
