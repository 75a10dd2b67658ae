#include "platform/message_text.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace belno::platform {
namespace {

// Characters kept at the end of a cut line: the end of a message often says what is
// wrong ("...はありません").
constexpr size_t kTailCharacters = 40;

// The length of the well-formed UTF-8 sequence at `s[i]` (its code point in `cp`), or 0
// when the byte there starts none.
size_t SequenceAt(std::string_view s, size_t i, uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  const size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return len;
}

// The byte offset where each character of `s` starts, and the end.
std::vector<size_t> CharacterStarts(std::string_view s) {
  std::vector<size_t> starts;
  uint32_t cp = 0;
  for (size_t i = 0; i < s.size();) {
    starts.push_back(i);
    const size_t len = SequenceAt(s, i, cp);
    i += len == 0 ? 1 : len;
  }
  starts.push_back(s.size());
  return starts;
}

void AppendHex(std::string& out, const char* format, uint32_t value) {
  char buf[12];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(value));
  out += buf;
}

// Calls `visit(line, last)` for every line of `text` (split at "\n").
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      visit(text.substr(start), true);
      return;
    }
    visit(text.substr(start, end - start), false);
    start = end + 1;
  }
}

}  // namespace

std::string CutLine(std::string_view line) {
  // Only a line with more bytes than the characters kept can be too long.
  if (line.size() <= kShownCharacters) return std::string(line);
  const std::vector<size_t> starts = CharacterStarts(line);
  const size_t count = starts.size() - 1;
  if (count <= kShownCharacters) return std::string(line);
  const size_t head = kShownCharacters - kTailCharacters;
  const size_t tailFrom = count - kTailCharacters;
  return std::string(line.substr(0, starts[head])) + "\u2026 (" +
         std::to_string(count - kShownCharacters) + " more characters) \u2026" +
         std::string(line.substr(starts[tailFrom]));
}

std::string EscapeControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  uint32_t cp = 0;
  for (size_t i = 0; i < utf8.size();) {
    const size_t len = SequenceAt(utf8, i, cp);
    if (len == 0) {
      AppendHex(out, "\\x%02x", static_cast<unsigned char>(utf8[i]));
      ++i;
      continue;
    }
    if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
      AppendHex(out, "\\x%02x", cp);
    } else if (cp >= 0x80 && cp <= 0x9F) {
      AppendHex(out, "\\u%04x", cp);
    } else {
      out.append(utf8.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string CutLines(std::string_view utf8) {
  std::string out;
  ForEachLine(utf8, [&](std::string_view line, bool last) {
    out += CutLine(line);
    if (!last) out += '\n';
  });
  return out;
}

void PrintMessage(std::string_view utf8, std::string_view prefix) {
  std::string lines;
  ForEachLine(utf8, [&](std::string_view line, bool) {
    lines.append(prefix);
    lines += EscapeControls(CutLine(line));
    lines += '\n';
  });
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
}

}  // namespace belno::platform
