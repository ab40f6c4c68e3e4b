// Numbers of the input: the count, quantities, prices and message numbers.
//
// A number is a whole token: an optional '+' or '-', then one or more
// decimal digits (leading zeros allowed), within the 32-bit signed range.
// Anything else, such as "10.5", "1e3", "0x10", "+-5" or "2147483648", is not
// a number, so a malformed field can never be half read.
#ifndef MATCHER_NUMBER_H_
#define MATCHER_NUMBER_H_

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "le_word.h"
#include "token_reader.h"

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

namespace number_internal {

inline constexpr uint64_t kOnes = 0x0101010101010101;  // 1 in every byte

// Flags the bytes of `word` that are not ASCII digits. Only the lowest flag
// is exact (a borrow or carry from a flagged byte may flag the bytes above
// it); that is the one the callers use.
inline uint64_t non_digits(uint64_t word) {
  return ((word - kOnes * '0') | (word + kOnes * (0x7f - '9')) | word) & (kOnes * 0x80);
}

// The value of eight digit bytes, the first one lowest (as loaded on a
// load_le64), each byte already reduced to 0..9.
inline uint64_t eight_digits(uint64_t digits) {
  digits = digits * 10 + (digits >> 8);
  return (((digits & 0x000000ff000000ff) * (100 + (1000000ULL << 32))) +
          (((digits >> 16) & 0x000000ff000000ff) * (1 + (10000ULL << 32)))) >>
         32;
}

// The value of the `n` (1 to 8) digits that begin `word`.
inline uint64_t leading_digits(uint64_t word, int n) {
  return eight_digits((word - kOnes * '0') << (64 - 8 * n));
}

inline constexpr uint64_t kPowersOfTen[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// read_short_number for what its first look leaves: a sign, eight digits or
// more, or no number at all.
inline const char* read_signed_or_long_number(const char* p, int32_t& value) {
  const bool negative = *p == '-';
  p += negative || *p == '+';
  uint64_t word = load_le64(p);
  uint64_t flags = non_digits(word);
  uint64_t number;
  if (flags != 0) {
    const int n = std::countr_zero(flags) / 8;
    if (n == 0 || !is_token_space(p[n])) return nullptr;
    number = leading_digits(word, n);
    p += n;
  } else {
    // Eight digits, so the token reaches at least eight bytes further and
    // eight more can be read.
    number = eight_digits(word - kOnes * '0');
    word = load_le64(p + 8);
    flags = non_digits(word);
    if (flags == 0) return nullptr;
    const int n = std::countr_zero(flags) / 8;
    if (!is_token_space(p[8 + n])) return nullptr;
    if (n > 0) number = number * kPowersOfTen[n] + leading_digits(word, n);
    p += 8 + n;
  }
  if (number > uint64_t{INT32_MAX} + negative) return nullptr;
  value =
      static_cast<int32_t>(negative ? -static_cast<int64_t>(number) : static_cast<int64_t>(number));
  return p;
}

}  // namespace number_internal

// parse_number, eight bytes at a time, for the token that starts at `p`.
// Stores the value and returns the end of the token, or returns nullptr
// when this quick reading cannot tell: the token is not a number, or it has
// 16 digits or more (leading zeros); parse_number decides every token. The
// token must be followed by white space, and up to seven bytes past that
// white-space byte may be read.
inline const char* read_short_number(const char* p, int32_t& value) {
  using namespace number_internal;
  // Most numbers are unsigned and shorter than eight digits, which cannot
  // leave the range.
  const uint64_t word = load_le64(p);
  const unsigned n = static_cast<unsigned>(std::countr_zero(non_digits(word))) / 8;
  if (n - 1 < 7 && is_token_space(p[n])) [[likely]] {
    value = static_cast<int32_t>(leading_digits(word, static_cast<int>(n)));
    return p + n;
  }
  return read_signed_or_long_number(p, value);
}

#endif  // MATCHER_NUMBER_H_
