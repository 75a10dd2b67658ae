#include "platform/text_case.h"

#include "platform/sjis.h"

namespace belno::platform {
namespace {

// Maps the second byte of a double-byte capital to its small form, or returns 0.
// Full-width Latin: 82 60-79 -> 82 81-9A. Greek: 83 9F-B6 -> 83 BF-D6.
// Cyrillic: 84 40-60 -> 84 70-91, skipping 0x7F, which is not a character.
unsigned char SmallTrail(unsigned char lead, unsigned char trail) {
  if (lead == 0x82 && trail >= 0x60 && trail <= 0x79) return trail + 0x21;
  if (lead == 0x83 && trail >= 0x9F && trail <= 0xB6) return trail + 0x20;
  if (lead == 0x84 && trail >= 0x40 && trail <= 0x60) {
    unsigned char small = trail + 0x30;
    return small >= 0x7F ? small + 1 : small;
  }
  return 0;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (SjisCharLength(a, i) == 2) {
      // A double-byte character matches only itself, both bytes exactly.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (LowerAscii(a[i]) != LowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

std::string FoldCase(std::string_view sjis) {
  std::string out(sjis);
  for (size_t i = 0; i < out.size(); ++i) {
    if (SjisCharLength(out, i) == 2) {
      if (unsigned char t = SmallTrail(static_cast<unsigned char>(out[i]),
                                       static_cast<unsigned char>(out[i + 1])))
        out[i + 1] = static_cast<char>(t);
      ++i;
    } else {
      out[i] = LowerAscii(out[i]);
    }
  }
  return out;
}

}  // namespace belno::platform
