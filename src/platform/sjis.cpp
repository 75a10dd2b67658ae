/*
 * Scans Shift-JIS text one character at a time with SjisCharLength, so a double-byte character's
 * second byte is never tested as a letter or as the byte searched for.
 */
#include "platform/sjis.h"

namespace belno::platform {

std::string SjisLower(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size();) {
    size_t len = SjisCharLength(out, i);
    if (len == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    i += len;
  }
  return out;
}

size_t SjisFindLast(std::string_view text, char c) {
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < text.size();) {
    size_t len = SjisCharLength(text, i);
    if (len == 1 && text[i] == c) found = i;
    i += len;
  }
  return found;
}

}  // namespace belno::platform
