// Integer: a whole number read from a text field, of any length, as the
// converter's rows and its --tick hold them.
//
// A value that fits in 64 bits is kept as its magnitude; a longer one as
// its digits, which stay views into the text it was read from (the row's
// line, or the string that holds --tick's digits), so an Integer is valid
// only as long as that text. Invariants: `digits` has no leading zero ("0" for
// zero); `negative` is never set for zero; `wide` is set exactly when the
// magnitude does not fit in 64 bits, and `magnitude` is then 0.
#ifndef MATCHER_LOBSTER_INTEGER_FIELD_H_
#define MATCHER_LOBSTER_INTEGER_FIELD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lobster {

// Left unset by default: a row's five are filled for every line, and
// clearing them first would cost more than reading them.
struct Integer {
  bool negative;
  bool wide;
  uint64_t magnitude;
  std::string_view digits;
};

// The Integer of a row's field: an optional sign, then ASCII digits, and
// optionally ".0", as spreadsheet and pandas exports write integers
// ("5853300.0"). Nothing else: no spaces (the caller strips them), no
// other fraction, no exponent, no underscore.
std::optional<Integer> parse_row_integer(std::string_view field);

// The same into `value`, for the row's loop: false when the field holds no
// integer (and `value` is then unspecified).
bool read_row_integer(std::string_view field, Integer& value);

// An Integer from digits with no leading zero ("0" for zero), a view into
// text that outlives it.
Integer integer_of_digits(std::string_view digits, bool negative);

// The value's decimal text as Python prints an int: "-" only below zero,
// no leading zero.
void append_integer(std::string& out, const Integer& value);

// Whether the value is 1 or more and at most `limit`.
inline bool positive_at_most(const Integer& value, uint64_t limit) {
  return !value.negative && !value.wide && value.magnitude != 0 && value.magnitude <= limit;
}

inline bool is_positive(const Integer& value) {
  return !value.negative && (value.wide || value.magnitude != 0);
}

// Whether the value equals the small signed number `n`.
inline bool equals(const Integer& value, int64_t n) {
  if (value.wide) return false;
  const uint64_t size = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  return value.magnitude == size && value.negative == (n < 0);
}

}  // namespace lobster

#endif  // MATCHER_LOBSTER_INTEGER_FIELD_H_
