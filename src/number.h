// Numbers of the input: the count, quantities, prices and message numbers.
//
// A number is a whole token: an optional '+' or '-', then one or more
// decimal digits (leading zeros allowed), within the 32-bit signed range.
// Anything else, such as "10.5", "1e3", "0x10", "+-5" or "2147483648", is not
// a number, so a malformed field can never be half read.
#ifndef MATCHER_NUMBER_H_
#define MATCHER_NUMBER_H_

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

// Where from_chars is to start on a number that begins at `first`, or
// nullptr. from_chars takes '-' but not '+': one '+' is ours to strip, and
// what follows it must not be a sign, so "+-5" stays malformed.
inline const char* skip_plus(const char* first, const char* last) {
  if (first == last || *first != '+') return first;
  ++first;
  return first == last || *first == '-' ? nullptr : first;
}

// Flattened so that from_chars is compiled for base 10 in place.
[[gnu::flatten]] inline std::optional<int32_t> parse_number(std::string_view token) {
  const char* const last = token.data() + token.size();
  const char* const first = skip_plus(token.data(), last);
  if (first == nullptr) return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}

#endif  // MATCHER_NUMBER_H_
