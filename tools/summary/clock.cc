/*
 * Turns duration texts into nanoseconds and nanosecond counts into text, in integers throughout.
 * Parsing takes the last character as the unit and leaves the digits to parse_unsigned. The two
 * finer forms join a whole-second part to one shared fraction helper, so an instant shows the same
 * fraction as a clock time and as plain seconds.
 */
#include "clock.h"

#include <cstdio>

#include "fields.h"

bool parse_duration(std::string_view text, int64_t& nanoseconds) {
  if (text.size() < 2) return false;
  int64_t unit = 0;
  switch (text.back()) {
    case 's':
      unit = 1;
      break;
    case 'm':
      unit = 60;
      break;
    case 'h':
      unit = 3600;
      break;
    default:
      return false;
  }
  uint64_t count = 0;
  // Dividing a day by the unit bounds the count, 1440 for m, so 1441m is refused and the product
  // below fits.
  if (!parse_unsigned(text.substr(0, text.size() - 1), count) || count == 0 ||
      count > static_cast<uint64_t>(86400 / unit)) {
    return false;
  }
  nanoseconds = static_cast<int64_t>(count) * unit * kNanosecondsPerSecond;
  return true;
}

std::string clock_text(int64_t nanoseconds) {
  const int64_t seconds = nanoseconds / kNanosecondsPerSecond;
  char text[32];
  const int n = std::snprintf(
      text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

namespace {

// ".004241176" for the fraction of a second of `nanoseconds`, without
// trailing zeros; empty for a whole second.
std::string fraction_text(int64_t nanoseconds) {
  int64_t fraction = nanoseconds % kNanosecondsPerSecond;
  if (fraction == 0) return "";
  int digits = 9;
  // The width shrinks with the zeros dropped, which keeps the leading ones: 4241000 becomes 4241
  // in 6 digits, .004241.
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  char part[16];
  const int n =
      std::snprintf(part, sizeof part, ".%0*lld", digits, static_cast<long long>(fraction));
  return std::string(part, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

std::string precise_clock_text(int64_t nanoseconds) {
  return clock_text(nanoseconds) + fraction_text(nanoseconds);
}

std::string seconds_text(int64_t nanoseconds) {
  return std::to_string(nanoseconds / kNanosecondsPerSecond) + fraction_text(nanoseconds);
}
