/*
 * Attribute values are escaped by whole-string replacements applied one after another.
 */
#include "base/markup_text.h"

namespace belno {
namespace {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  // Matches are replaced left to right without overlap.
  for (size_t hit; (hit = text.find(from, start)) != std::string_view::npos;
       start = hit + from.size()) {
    out.append(text.substr(start, hit - start)).append(to);
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

std::string EscapeMarkup(std::string_view text) {
  // "%" goes first so the "%" of later escapes is not escaped again.
  std::string s = ReplaceAll(text, "%", "%25");
  s = ReplaceAll(s, "\"", "%22");
  s = ReplaceAll(s, "<", "%3c");
  return ReplaceAll(s, ">", "%3e");
}

std::string UnescapeMarkup(std::string_view text) {
  std::string s = ReplaceAll(text, "%3c", "<");
  s = ReplaceAll(s, "%3e", ">");
  s = ReplaceAll(s, "%22", "\"");
  // "%25" goes last so a "%" it makes cannot start another sequence.
  return ReplaceAll(s, "%25", "%");
}

std::string MarkupValue(std::string_view text) {
  std::string escaped = EscapeMarkup(text);
  // Fast path: most values have no byte 0.
  if (escaped.find('\0') == std::string::npos) return escaped;
  return ReplaceAll(escaped, std::string_view("\0", 1), "%00");
}

}  // namespace belno
