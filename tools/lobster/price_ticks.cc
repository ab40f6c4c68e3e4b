/*
 * Divides a price by a tick and gives either the whole number of ticks or the reason there is
 * none. A price that is not positive is turned away first; two operands that are not wide are then
 * divided as 64-bit integers, and if either is wide both become decimal strings for long division.
 * The two paths make the same choices in the same order, the remainder before the 32-bit limit, so
 * a change to one belongs in the other too.
 */
#include "price_ticks.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "integer_field.h"

namespace lobster {

namespace {

// The wide path holds this limit as a decimal string, so the two must change together.
constexpr uint64_t kInt32Max = 2147483647;

std::string digits_of(const Integer& value) {
  if (value.wide) return std::string(value.digits);
  char text[24];
  return std::string(text, std::to_chars(text, text + sizeof text, value.magnitude).ptr);
}

// Decimal digit strings without leading zeros ("0" for zero) compared.
int compare(std::string_view a, std::string_view b) {
  // Without leading zeros the longer number is the larger: "99" is below "100".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// a -= b, for a >= b.
void subtract(std::string& a, std::string_view b) {
  int borrow = 0;
  size_t j = b.size();
  for (size_t i = a.size(); i-- > 0;) {
    // Once b's digits are used up only the borrow is taken: "100" less "1" becomes "099", and the
    // erase below leaves "99".
    int digit = a[i] - '0' - borrow - (j > 0 ? b[--j] - '0' : 0);
    borrow = digit < 0 ? 1 : 0;
    a[i] = static_cast<char>('0' + digit + 10 * borrow);
  }
  const size_t first = a.find_first_not_of('0');
  a.erase(0, first == std::string::npos ? a.size() - 1 : first);
}

void increment(std::string& a) {
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != '9') {
      ++a[i];
      return;
    }
    a[i] = '0';
  }
  a.insert(a.begin(), '1');
}

// Schoolbook long division of decimal strings, one quotient digit from at
// most nine subtractions.
void divide(std::string_view dividend, std::string_view divisor, std::string& quotient,
            std::string& remainder) {
  quotient.clear();
  remainder = "0";
  for (const char d : dividend) {
    // A "0" is replaced, not extended, since compare() needs a remainder without leading zeros.
    if (remainder == "0") {
      remainder.assign(1, d);
    } else {
      remainder += d;
    }
    char q = '0';
    // The remainder was below the divisor before this digit came down, so it is now below ten
    // times the divisor and q ends at '9' at most. A divisor of "0" would loop for ever.
    while (compare(remainder, divisor) >= 0) {
      subtract(remainder, divisor);
      ++q;
    }
    if (q != '0' || !quotient.empty()) quotient += q;
  }
  if (quotient.empty()) quotient = "0";
}

Ticks wide_price_ticks(const Integer& price, const Integer& tick, bool round, bool buy) {
  std::string quotient;
  std::string remainder;
  divide(digits_of(price), digits_of(tick), quotient, remainder);
  Ticks result;
  if (remainder != "0") {
    if (!round) {
      result.status = TicksStatus::kNotWhole;
      return result;
    }
    if (!buy) increment(quotient);
  }
  if (compare(quotient, "2147483647") > 0) {
    result.status = TicksStatus::kAboveInt32;
    result.above_limit = std::move(quotient);
    return result;
  }
  std::from_chars(quotient.data(), quotient.data() + quotient.size(), result.ticks);
  return result;
}

}  // namespace

Ticks price_ticks(const Integer& price, const Integer& tick, bool round, bool buy) {
  Ticks result;
  if (!is_positive(price)) {
    result.status = TicksStatus::kNotPositive;
    return result;
  }
  if (price.wide || tick.wide) return wide_price_ticks(price, tick, round, buy);
  uint64_t quotient = price.magnitude / tick.magnitude;
  // Price 12345 with tick 100 leaves 45 over 123: rounding gives a buy 123 and a sell 124.
  if (price.magnitude % tick.magnitude != 0) {
    if (!round) {
      result.status = TicksStatus::kNotWhole;
      return result;
    }
    // No overflow: a remainder means a tick of 2 or more.
    if (!buy) ++quotient;
  }
  if (quotient > kInt32Max) {
    result.status = TicksStatus::kAboveInt32;
    char text[24];
    result.above_limit.assign(text, std::to_chars(text, text + sizeof text, quotient).ptr);
    return result;
  }
  result.ticks = static_cast<uint32_t>(quotient);
  return result;
}

}  // namespace lobster
