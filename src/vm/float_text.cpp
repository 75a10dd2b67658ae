/*
 * Prints floats as text in two ways. FloatToText is for display and switches to scientific form
 * outside a fixed range. FloatToLiteral is for source literals and always uses fixed notation with
 * a point. Both widen the float to double, round it through snprintf to 15 significant digits in a
 * Decimal, and render that. TruncateFloat converts a float to int32 and clamps values that fall
 * outside the int32 range.
 */
#include "vm/float_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace belno {
namespace {

// The value rounded to 15 significant digits: its digits without trailing zeros and
// the decimal exponent of the first digit.
struct Decimal {
  bool negative;
  std::string digits;
  int exponent;
};

Decimal ToDecimal(double d) {
  char buf[48];
  // "%.14e" gives one digit before the point and 14 after, so 15 significant digits. 0.1f gives
  // "1.00000001490116e-01".
  std::snprintf(buf, sizeof buf, "%.14e", d);  // [-]d.dddddddddddddde[+-]xx
  Decimal out;
  const char* p = buf;
  out.negative = *p == '-';
  if (out.negative) ++p;
  out.digits.push_back(*p);
  // Skipping two characters passes the lead digit and the point. The loop stops at 'e', and atoi
  // reads the signed exponent after it. For 0.1f this yields digits "100000001490116" and exponent
  // -1.
  for (p += 2; *p >= '0' && *p <= '9'; ++p) out.digits.push_back(*p);
  out.exponent = std::atoi(p + 1);
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  return out;
}

// Fixed notation of a decimal; `forcePoint` keeps ".0" for whole numbers.
std::string Fixed(const Decimal& dec, bool forcePoint) {
  std::string out = dec.negative ? "-" : "";
  const std::string& dg = dec.digits;
  if (dec.exponent >= 0) {
    size_t intDigits = static_cast<size_t>(dec.exponent) + 1;
    if (dg.size() <= intDigits) {
      out += dg;
      // Digits run out before the point, so zeros pad the integer part. For digits "12" and
      // exponent 3 the result is "1200".
      out.append(intDigits - dg.size(), '0');
      if (forcePoint) out += ".0";
    } else {
      out += dg.substr(0, intDigits);
      out += '.';
      out += dg.substr(intDigits);
    }
  } else {
    out += "0.";
    // There are -exponent-1 zeros after "0.". Exponent -3 with digits "5" gives "0.005".
    out.append(static_cast<size_t>(-dec.exponent - 1), '0');
    out += dg;
  }
  return out;
}

}  // namespace

std::string FloatToText(float value) {
  double d = value;  // exact
  if (std::isnan(d)) return "NAN";
  if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
  if (d == 0) return "0";
  Decimal dec = ToDecimal(d);
  if (dec.exponent >= -5 && dec.exponent <= 14) return Fixed(dec, false);
  std::string out = dec.negative ? "-" : "";
  out += dec.digits[0];
  if (dec.digits.size() > 1) {
    out += '.';
    out += dec.digits.substr(1);
  }
  out += 'E';
  out += std::to_string(dec.exponent);
  return out;
}

std::string FloatToLiteral(float value) {
  double d = value;
  if (std::isnan(d) || std::isinf(d)) return std::string();
  if (d == 0) return "0.0";
  return Fixed(ToDecimal(d), true);
}

int32_t TruncateFloat(float value) {
  if (std::isnan(value)) return 0;
  // 2^31 is exact in float. The range checks come before the cast because converting an
  // out-of-range float to int32 is undefined.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace belno
