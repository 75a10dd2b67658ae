// Cutting texts by byte and by character.
//
// Texts are Shift-JIS byte strings. The plain string natives count bytes; the "w"
// natives count characters, where a byte 0x80-0x9F or 0xE0-0xFF starts a two-byte
// character together with the byte after it and every other byte (ASCII, half-width
// katakana 0xA1-0xDF) is a character by itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace belno::natives {

inline bool StartsTwoByteChar(unsigned char c) {
  return (c >= 0x80 && c <= 0x9F) || c >= 0xE0;
}

// The byte offset of character `n`: walking from the start one or two bytes per
// character, stopping after `n` characters or at the end of the text (a lead byte as
// the last byte ends the walk at the end). `n` <= 0 gives 0.
size_t CharOffset(std::string_view text, int64_t n);

// The number of characters; a lead byte as the last byte counts as one.
int32_t CharCount(std::string_view text);

// The bytes from `from` up to but not including `to`: start := from, count := to - from;
// a negative start becomes 0 with the count unchanged; a start at or beyond the end or a
// negative count gives ""; a count beyond the end is cut there. On "abcdef": (1, 3) is
// "bc", (-2, 3) "abcde", (5, 2) "". Computed in 64 bits, so no pair of 32-bit positions
// overflows.
std::string_view CutBytes(std::string_view text, int64_t from, int64_t to);

// CutBytes between the offsets of characters `from` and `to`.
std::string_view CutChars(std::string_view text, int64_t from, int64_t to);

}  // namespace belno::natives
