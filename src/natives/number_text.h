// Reading a number written in a text, as the script native valueOf does.
//
// A text of the form /^-?[0-9]*\.[0-9]+$/ is a float, one of the form /^-?[0-9]+$/ an
// integer; anything else ("1.", "1e3", " 1", "") is no number. As in those patterns, a
// single line feed may follow the number.
#pragma once

#include <cstdint>
#include <string_view>

namespace belno::natives {

struct TNumberText {
  enum class TKind : uint8_t {
    None,      // not a number
    Int,       // `i` holds it
    Float,     // `f` holds it (rounded to single precision)
    TooLarge,  // the right form, but beyond the int32 (or single) range
  };
  TKind kind = TKind::None;
  int32_t i = 0;
  float f = 0.0f;
};

TNumberText ParseNumberText(std::string_view text);

}  // namespace belno::natives
