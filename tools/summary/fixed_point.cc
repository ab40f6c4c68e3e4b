/*
 * Reads a tick into an integer and a power of ten, writes scaled integers as decimal text, and
 * divides with rounding, without floating point. A quotient scaled by a power of ten in
 * rounded_ratio can be written by fixed_text with that many decimals.
 */
#include "fixed_point.h"

#include <algorithm>
#include <cstddef>

bool parse_tick(std::string_view text, Tick& tick) {
  int64_t units = 0;
  int scale = 0;
  bool point = false;
  int significant = 0;
  bool any_digit = false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    any_digit = true;
    if (point) ++scale;
    // Leading zeros are not significant: 0.0025 ends with units 25, scale 4 and 2 significant
    // digits.
    if (units > 0 || c != '0') ++significant;
    units = units * 10 + (c - '0');
    if (scale > 9 || significant > 9) return false;
  }
  if (!any_digit || units == 0) return false;
  tick.units = units;
  tick.scale = scale;
  return true;
}

std::string fixed_text(Int128 value, int decimals) {
  const bool negative = value < 0;
  // The magnitude as unsigned, so that the most negative value has one too.
  __extension__ using Unsigned128 = unsigned __int128;
  Unsigned128 magnitude =
      negative ? -static_cast<Unsigned128>(value) : static_cast<Unsigned128>(value);
  std::string digits;
  // Digits come out lowest first and are padded until one stands before the point: 5 with 2
  // decimals is held as 500 and read backwards as 0.05.
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  while (static_cast<int>(digits.size()) <= decimals) digits.push_back('0');
  std::string text = negative ? "-" : "";
  for (size_t i = digits.size(); i-- > 0;) {
    text.push_back(digits[i]);
    if (i == static_cast<size_t>(decimals) && decimals > 0) text.push_back('.');
  }
  return text;
}

Int128 rounded_ratio(Int128 numerator, uint64_t denominator, uint64_t factor) {
  const bool negative = numerator < 0;
  const Int128 magnitude = negative ? -numerator : numerator;
  const auto d = static_cast<Int128>(denominator);
  const Int128 whole = magnitude / d;
  // remainder * factor < denominator * factor, which fits.
  const Int128 scaled = magnitude % d * static_cast<Int128>(factor);
  // For 7 / 3 with factor 100, whole is 2 and scaled is 100, giving 200 + 33; the remainder 1
  // doubled is under 3, so 233 stands.
  Int128 result = whole * static_cast<Int128>(factor) + scaled / d;
  if (2 * (scaled % d) >= d) ++result;
  return negative ? -result : result;
}
