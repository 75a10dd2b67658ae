/*
 * Keeps one lazily built table of names in id order, plus a case-folded lookup map. Interning
 * returns an existing id or appends the name, so ids stay dense and stable.
 */
#include "vm/symbols.h"

#include <unordered_map>
#include <vector>

#include "platform/text_case.h"

namespace belno {
namespace {

struct SymbolTable {
  std::vector<std::string> names;
  std::unordered_map<std::string, int32_t> ids;  // case-folded name -> id

  // Building the table interns the reserved names first, so they take ids 0 to 3 before any
  // caller's name.
  SymbolTable() {
    // The reserved names come first whatever else is interned during start-up.
    for (const char* name : {"_body", "gc_mark", "_generator", "_errorHook"}) Intern(name);
  }

  int32_t Intern(std::string_view name) {
    auto [it, added] =
        ids.try_emplace(platform::FoldCase(name), static_cast<int32_t>(names.size()));
    // Only a new name is stored, in the spelling given; interning "ABC" after "abc" returns the id
    // of "abc".
    if (added) names.emplace_back(name);
    return it->second;
  }
};

SymbolTable& Table() {
  static SymbolTable table;
  return table;
}

}  // namespace

int32_t InternSymbol(std::string_view name) {
  return Table().Intern(name);
}

int32_t FindSymbol(std::string_view name) {
  const SymbolTable& t = Table();
  auto it = t.ids.find(platform::FoldCase(name));
  return it == t.ids.end() ? -1 : it->second;
}

const std::string& SymbolName(int32_t id) {
  static const std::string none;
  const SymbolTable& t = Table();
  if (id < 0 || static_cast<size_t>(id) >= t.names.size()) return none;
  return t.names[static_cast<size_t>(id)];
}

int32_t SymbolCount() {
  return static_cast<int32_t>(Table().names.size());
}

}  // namespace belno
