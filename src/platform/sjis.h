// Byte-level helpers for Shift-JIS text.
//
// A double-byte character starts with a lead byte (0x81-0x9F, 0xE0-0xFC) and its
// second byte may be any of 0x40-0xFC, including "\" (0x5C) and ASCII letters. Code
// that looks for separators or folds letter case must step over such pairs, or
// "表" (0x95 0x5C) would end in a path separator and "ア" (0x83 0x41) would fold
// to "ヂ" (0x83 0x61).
#pragma once

#include <string>
#include <string_view>

namespace belno::platform {

inline bool IsSjisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Byte length of the character starting at `i` (1 or 2; 1 for a lead byte at the end).
inline size_t SjisCharLength(std::string_view text, size_t i) {
  return IsSjisLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// ASCII letters lower-cased; the second bytes of double-byte characters kept.
std::string SjisLower(std::string_view text);

// Offset of the last byte `c` that is a character of its own (not the second byte of
// a double-byte character), or npos.
size_t SjisFindLast(std::string_view text, char c);

}  // namespace belno::platform
