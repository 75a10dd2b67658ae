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

// The text with every line break (CR LF, LF or CR) made CR LF and a final CR LF added
// when the last line has none: the form in which sources are compiled, so that byte
// offsets agree wherever a source is read.
std::string WithCrLf(std::string_view text);

// Converts UTF-8 to Shift-JIS, failing at the first character that has no Shift-JIS
// form: false, with `badOffset` the byte offset of that character in `utf8` and `out`
// the text converted before it. A few characters that UTF-8 writers use where
// Shift-JIS has a look-alike (U+301C WAVE DASH, U+2212 MINUS SIGN, ...) take that form.
bool Utf8ToSjisExact(std::string_view utf8, std::string& out, size_t& badOffset);

// Where a source or markup file cannot be converted: 1-based line and column (in
// characters) and the character as "U+XXXX".
struct SourceTextError {
  int line = 0;
  int column = 0;
  std::string character;
};

// The bytes of a source or markup file as the system's Shift-JIS text: a file that is
// valid UTF-8 and holds non-ASCII bytes is UTF-8 and converted once; anything else is
// Shift-JIS already. False (with `error` filled) when a UTF-8 character has no
// Shift-JIS form.
bool SourceTextToSjis(std::string_view bytes, std::string& out, SourceTextError& error);

// The message for `error` in the file `posixPath` (Shift-JIS): "FILE:LINE:COLUMN: U+XXXX"
// and that the character has no Shift-JIS form.
std::string SourceTextMessage(const std::string& posixPath, const SourceTextError& error);

}  // namespace belno::platform

// SJ("日本語") yields the Shift-JIS form of a UTF-8 literal, converted on first use.
#define SJ(utf8_literal)                                                              \
  ([]() -> const std::string& {                                                       \
    static const std::string converted = ::belno::platform::Utf8ToSjis(utf8_literal); \
    return converted;                                                                 \
  }())
