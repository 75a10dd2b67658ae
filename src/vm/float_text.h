// How single-precision floats print.
//
// The value is widened exactly and written with 15 significant digits, trailing zeros
// and a trailing decimal point dropped, "." as the decimal separator: 2.0 -> "2",
// 0.1 -> "0.100000001490116" (the single-precision error shows). Magnitudes below
// 0.00001 or with more than 15 integer digits use scientific form: the digits as
// above, "E", and the decimal exponent with "-" only when negative ("1E20",
// "9.99999974737875E-6"). Not-a-number and infinities print "NAN", "INF", "-INF".
#pragma once

#include <cstdint>
#include <string>

namespace belno {

std::string FloatToText(float value);

// A decimal literal that reads back as a float in source text: fixed notation with the
// same 15 significant digits and always a "." ("2.0", "1e20" as "100000002004087000000.0").
// Empty for not-a-number and infinities, which have no literal.
std::string FloatToLiteral(float value);

// Truncation toward zero, saturating at the int32 range; not-a-number gives 0.
int32_t TruncateFloat(float value);

}  // namespace belno
