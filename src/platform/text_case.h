// Letter case of Shift-JIS texts.
//
// Names in the system (symbols, resource names, class aliases) are compared without
// regard to letter case. A plain byte-wise lower-casing would also change the trail
// byte of a double-byte character (0x41-0x5A are valid trail bytes) and so make two
// different characters equal; these helpers step over double-byte characters.
#pragma once

#include <string>
#include <string_view>

namespace belno::platform {

// A byte that starts a double-byte character together with the byte after it.
inline bool IsSjisLeadByte(unsigned char c) {
  return (c >= 0x80 && c <= 0x9F) || c >= 0xE0;
}

// A-Z to a-z outside double-byte characters; everything else unchanged.
std::string AsciiLower(std::string_view sjis);

// True when both texts are equal after AsciiLower.
bool SameTextAscii(std::string_view a, std::string_view b);

// The key under which names are compared ignoring case the way the user's locale
// does: ASCII letters and the double-byte (full-width) Latin, Greek and Cyrillic
// capitals are folded to their small forms.
std::string FoldCase(std::string_view sjis);

}  // namespace belno::platform
