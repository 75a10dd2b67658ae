#include "platform/text_case.h"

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

template <bool kLocale>
std::string Fold(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsSjisLeadByte(c)) {
      if (i + 1 < out.size()) {
        if constexpr (kLocale) {
          if (unsigned char t = SmallTrail(c, static_cast<unsigned char>(out[i + 1])))
            out[i + 1] = static_cast<char>(t);
        }
        ++i;
      }
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + ('a' - 'A'));
    }
  }
  return out;
}

}  // namespace

std::string AsciiLower(std::string_view sjis) {
  return Fold<false>(sjis);
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (IsSjisLeadByte(x)) {
      // A double-byte character matches only itself, both bytes exactly.
      if (x != y || (i + 1 < a.size() && a[i + 1] != b[i + 1])) return false;
      ++i;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

std::string FoldCase(std::string_view sjis) {
  return Fold<true>(sjis);
}

}  // namespace belno::platform
