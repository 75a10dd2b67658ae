// The symbol table: one program-wide mapping from names to integer ids.
//
// Ids are 0, 1, 2, ... in the order in which names are first interned. Lookup ignores
// letter case (platform::FoldCase), and SymbolName gives the form in which a name was
// first interned. Field lists, member names in code and the names carried by unset
// values are symbol ids. Symbols are never removed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace belno {

// Interned before anything else, in this order, so their ids are fixed.
inline constexpr int32_t SymBody = 0;       // "_body": a String's text
inline constexpr int32_t SymGcMark = 1;     // "gc_mark": marking method of the collector
inline constexpr int32_t SymGenerator = 2;  // "_generator": an object's generator
inline constexpr int32_t SymErrorHook = 3;  // "_errorHook": fallback method of failed calls

int32_t InternSymbol(std::string_view name);
// The id of a name already interned, or -1 (nothing is added).
int32_t FindSymbol(std::string_view name);
// The name as first interned; empty for an id that names no symbol.
const std::string& SymbolName(int32_t id);
int32_t SymbolCount();

}  // namespace belno
