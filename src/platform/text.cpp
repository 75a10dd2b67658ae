/*
 * Converts text between CP932 and UTF-8 through iconv; pure-ASCII input comes back as a copy
 * without opening a converter. Convert is the lenient path: it keeps or replaces bytes iconv
 * rejects and carries on, while Utf8ToSjisExact stops at the first character that neither iconv
 * nor LookAlike can express. SourceTextToSjis uses LooksLikeUtf8 to decide whether a file needs
 * converting at all and, on failure, turns the byte offset from Utf8ToSjisExact into a line,
 * column and U+ name with DecodeUtf8.
 */
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace belno::platform {
namespace {

// Runs iconv over the whole input; an undecodable byte is copied through unchanged
// (or replaced by `replacement` when one is given) and conversion goes on after it.
std::string Convert(const char* to, const char* from, std::string_view in,
                    const char* replacement) {
  iconv_t cd = iconv_open(to, from);
  // With no converter the input is returned unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 3 / 2 + 4);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[1024];
  // Each call fills the fixed buffer at most; its output is appended before the result is checked,
  // and E2BIG only means the buffer filled, so the loop calls again.
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: one byte cannot be converted; keep it and go on.
      if (replacement) {
        // A character that exists in the source encoding but not in the target:
        // skip the whole UTF-8 sequence.
        unsigned char c = static_cast<unsigned char>(*src);
        // The sequence length comes from the lead byte alone and is clamped to the bytes left, so
        // a truncated sequence at the end is never read past.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (len > srcLeft) len = srcLeft;
        // A byte below 0xC0 cannot start a sequence, so it falls through to be copied as a single
        // byte.
        bool validSeq = c >= 0xC0;
        for (size_t i = 1; i < len && validSeq; ++i)
          validSeq = (static_cast<unsigned char>(src[i]) & 0xC0) == 0x80;
        // A well-shaped sequence that has no form in the target is replaced whole, e.g. one 3-byte
        // character becomes a single "?".
        if (validSeq) {
          out += replacement;
          src += len;
          srcLeft -= len;
          continue;
        }
      }
      out += *src;
      ++src;
      --srcLeft;
      // Resets the converter's state after stepping over input by hand, so the next call starts
      // fresh.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

// Decodes the UTF-8 sequence at `s[i]` (well-formed input); returns its length.
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  // Well-formed input is assumed; a sequence cut off by the end comes back as its lead byte with
  // length 1.
  const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (i + len > s.size()) {
    cp = c;
    return 1;
  }
  // The mask keeps the lead byte's payload bits, e.g. lead 0xE3 with len 3 gives 0x7F >> 3 = 0x0F,
  // so cp starts at 0x03.
  cp = len == 1 ? c : c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return len;
}

// Characters CP932 lacks whose look-alike it has (the forms other Shift-JIS tables use).
const char* LookAlike(uint32_t cp) {
  switch (cp) {
    case 0x301C:
      return "\x81\x60";  // WAVE DASH
    case 0x2016:
      return "\x81\x61";  // DOUBLE VERTICAL LINE
    case 0x2212:
      return "\x81\x7C";  // MINUS SIGN
    case 0x00A2:
      return "\x81\x91";  // CENT SIGN
    case 0x00A3:
      return "\x81\x92";  // POUND SIGN
    case 0x00AC:
      return "\x81\xCA";  // NOT SIGN
    case 0x2014:
      return "\x81\x5C";  // EM DASH
    default:
      return nullptr;
  }
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  // The ASCII shortcut also skips iconv_open.
  if (IsAscii(sjis)) return std::string(sjis);
  return Convert("UTF-8", "CP932", sjis, nullptr);
}

std::string Utf8ToSjis(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert("CP932", "UTF-8", utf8, "?");
}

// Pure ASCII returns false because multiByte is never set, so SourceTextToSjis keeps such files as
// they are.
bool LooksLikeUtf8(std::string_view text) {
  bool multiByte = false;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t len;
    uint32_t min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      min = 0x10000;
    } else {
      return false;
    }
    if (i + len > text.size()) return false;
    uint32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF all reject the whole text.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    multiByte = true;
    i += len;
  }
  return multiByte;
}

// Example: "a\rb\nc" becomes "a\r\nb\r\nc\r\n": the lone CR and LF each become CR LF, and the
// final CR LF is added because "c" has none. An empty text stays empty; "a\r\n" is left as it is.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  size_t i = 0;
  while (i < text.size()) {
    // A whole line at a time up to its break.
    size_t end = i;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    out.append(text, i, end - i);
    if (end == text.size()) break;
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    out += "\r\n";
    i = end + 1;
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') out += "\r\n";
  return out;
}

bool Utf8ToSjisExact(std::string_view utf8, std::string& out, size_t& badOffset) {
  out.clear();
  if (IsAscii(utf8)) {
    out.assign(utf8);
    return true;
  }
  iconv_t cd = iconv_open("CP932", "UTF-8");
  // A converter that cannot be opened fails at offset 0 with `out` empty.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    badOffset = 0;
    return false;
  }
  out.reserve(utf8.size());
  char* src = const_cast<char*>(utf8.data());
  size_t srcLeft = utf8.size();
  char buf[4096];
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // The failing character's offset comes from the bytes iconv has consumed so far.
    const size_t at = utf8.size() - srcLeft;
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(utf8, at, cp);
    const char* alike = LookAlike(cp);
    // Bytes that are not valid UTF-8 also stop here, since LookAlike has no form for the value
    // DecodeUtf8 gives them.
    if (!alike) {
      badOffset = at;
      ok = false;
      break;
    }
    out += alike;
    src += len;
    srcLeft -= len;
    // Resets the converter's state before going on past the look-alike.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return ok;
}

bool SourceTextToSjis(std::string_view bytes, std::string& out, SourceTextError& error) {
  if (!LooksLikeUtf8(bytes)) {
    out.assign(bytes);
    return true;
  }
  size_t bad = 0;
  if (Utf8ToSjisExact(bytes, out, bad)) return true;
  error.line = 1;
  error.column = 1;
  for (size_t i = 0; i < bad;) {
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(bytes, i, cp);
    if (cp == '\n') {
      ++error.line;
      error.column = 1;
    } else {
      ++error.column;
    }
    i += len;
  }
  uint32_t cp = 0;
  DecodeUtf8(bytes, bad, cp);
  char name[16];
  // Four hex digits at least; characters above U+FFFF print five or six.
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  error.character = name;
  return false;
}

// The path is converted to Shift-JIS so that the whole message is one Shift-JIS text.
std::string SourceTextMessage(const std::string& posixPath, const SourceTextError& error) {
  return Utf8ToSjis(posixPath) + ":" + std::to_string(error.line) + ":" +
         std::to_string(error.column) + ": " + error.character + SJ("はShift-JISにない文字です");
}

}  // namespace belno::platform
