#include "natives/number_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace belno::natives {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Digits from `pos`; returns the position after them.
size_t SkipDigits(std::string_view t, size_t pos) {
  while (pos < t.size() && IsDigit(t[pos])) ++pos;
  return pos;
}

}  // namespace

TNumberText ParseNumberText(std::string_view text) {
  TNumberText out;
  // "$" also matches just before a final line feed.
  std::string_view t = text;
  if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
  size_t pos = !t.empty() && t[0] == '-' ? 1 : 0;
  const size_t intStart = pos;
  pos = SkipDigits(t, pos);
  const bool intDigits = pos > intStart;
  if (pos < t.size() && t[pos] == '.') {
    const size_t fracStart = pos + 1;
    pos = SkipDigits(t, fracStart);
    if (pos == fracStart || pos != t.size()) return out;
    double d = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      // Without an exponent only two things are out of range: a fraction too small for
      // a double, which is zero, and a whole part of more than 308 digits.
      const size_t dot = fracStart - 1;
      const bool wholePartZero = t.find_first_not_of('0', intStart) == dot;
      if (!wholePartZero) {
        out.kind = TNumberText::TKind::TooLarge;
        return out;
      }
      d = t[0] == '-' ? -0.0 : 0.0;
    }
    if (std::fabs(d) > FLT_MAX) {
      out.kind = TNumberText::TKind::TooLarge;
      return out;
    }
    out.kind = TNumberText::TKind::Float;
    out.f = static_cast<float>(d);
    return out;
  }
  if (!intDigits || pos != t.size()) return out;
  int32_t i = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), i);
  if (r.ec == std::errc()) {
    out.kind = TNumberText::TKind::Int;
    out.i = i;
  } else {
    out.kind = TNumberText::TKind::TooLarge;
  }
  return out;
}

}  // namespace belno::natives
