// Conversion between the system's Shift-JIS (CP932) texts and UTF-8.
//
// Every text inside the system is a byte string in Shift-JIS. Sources are UTF-8,
// so Japanese message literals are written readably and converted once with SJ();
// conversion back to UTF-8 happens only at the edges (terminal, window titles,
// message boxes, fonts, file names).
#pragma once

#include <string>
#include <string_view>

namespace belno::platform {

// Converts Shift-JIS bytes to UTF-8. Bytes that do not decode are kept as they are.
std::string SjisToUtf8(std::string_view sjis);

// Converts UTF-8 to Shift-JIS bytes. Characters without a Shift-JIS form become '?';
// bytes that are not valid UTF-8 are kept as they are.
std::string Utf8ToSjis(std::string_view utf8);

// True when `text` holds at least one multi-byte UTF-8 character and nothing that is
// not well-formed UTF-8: a text written in UTF-8 rather than Shift-JIS (Japanese
// Shift-JIS text is practically never well-formed UTF-8).
bool LooksLikeUtf8(std::string_view text);

}  // namespace belno::platform

// SJ("日本語") yields the Shift-JIS form of a UTF-8 literal, converted on first use.
#define SJ(utf8_literal)                                                              \
  ([]() -> const std::string& {                                                       \
    static const std::string converted = ::belno::platform::Utf8ToSjis(utf8_literal); \
    return converted;                                                                 \
  }())
