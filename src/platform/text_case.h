// Comparing names without regard to letter case.
//
// Symbols, resource names and class aliases compare ignoring case. Double-byte
// characters are stepped over (platform/sjis.h), so that their second bytes are never
// folded like ASCII letters.
#pragma once

#include <string>
#include <string_view>

namespace belno::platform {

// True when both texts are equal after SjisLower (ASCII letters folded).
bool SameTextAscii(std::string_view a, std::string_view b);

// The key under which names are compared ignoring case the way the user's locale
// does: ASCII letters and the double-byte (full-width) Latin, Greek and Cyrillic
// capitals are folded to their small forms.
std::string FoldCase(std::string_view sjis);

}  // namespace belno::platform
