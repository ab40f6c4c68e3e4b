// Decimal text of the report's integers: no padding, no plus sign, a minus
// sign for negative values; the same text as std::to_chars.
//
// Numbers from 0 to 999, most of the report, are copied whole from a table
// of their texts, with no test of their length, in the caller's own code;
// the rest are a call. Those of four digits go two
// digits at a time from a table of pairs, and those of five or six as a
// pair (one digit of it, for five) and then four. Longer ones are cut into
// parts below 10^8, each of which becomes eight ASCII digits in one 64-bit
// word by a few multiplies, shifts and masks, and goes out in one store;
// its length comes from the word's highest byte that is not 0. The stores
// reach beyond the text, into bytes the caller's buffer must have:
// put_decimal writes only in [out, out + kDecimalBytes<T>) and
// put_decimal_before only in [end - kDecimalBytes<T>, end), the room of the
// type's longest text; what it leaves there outside the text is undefined.
#ifndef MATCHER_REPORT_DECIMAL_H_
#define MATCHER_REPORT_DECIMAL_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/le_word.h"

// The longest text of an int32_t or int64_t, and the bytes the writers may
// touch for one.
template <typename T>
inline constexpr size_t kDecimalBytes = sizeof(T) == 8 ? 20 : 11;

namespace decimal_internal {

constexpr std::array<char, 200> make_pairs() {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
inline constexpr std::array<char, 200> kPairs = make_pairs();

// The text of every number below 1000, four bytes each, for one copy of
// four bytes and no test of its length: in kShortTexts the digits first and
// the length in the last byte, in kShortTextsBefore the length in the first
// byte and the digits last.
inline constexpr uint32_t kShortLimit = 1000;
inline constexpr size_t kShortTextBytes = size_t{4} * kShortLimit;
constexpr std::array<char, kShortTextBytes> make_short_texts(bool before) {
  std::array<char, kShortTextBytes> texts{};
  for (size_t v = 0; v < kShortLimit; ++v) {
    const size_t length = v < 10 ? 1 : v < 100 ? 2 : 3;
    char* const text = &texts[4 * v];
    char* const digits = before ? text + 4 - length : text;
    for (size_t i = 0, rest = v; i < length; ++i, rest /= 10) {
      digits[length - 1 - i] = static_cast<char>('0' + rest % 10);
    }
    text[before ? 0 : 3] = static_cast<char>(length);
  }
  return texts;
}
inline constexpr std::array<char, kShortTextBytes> kShortTexts = make_short_texts(false);
inline constexpr std::array<char, kShortTextBytes> kShortTextsBefore = make_short_texts(true);

inline constexpr uint32_t k1e4 = 10000;
inline constexpr uint32_t k1e8 = 100000000;
inline constexpr uint64_t kAsciiZeros = 0x3030303030303030;

// The eight digits of `v`, below 10^8, leading zeros included, one digit's
// value (0-9) per byte, the most significant in the highest byte. Each step
// splits every lane of the word at once: two lanes of 32 bits by 100, then
// four of 16 bits by 10, each quotient by a multiply and a shift exact over
// the lane's range (v * 10486 >> 20 is v / 100 below 10^4, v * 103 >> 10 is
// v / 10 below 100), the products within their lanes. Adding
// q * (2^bits - divisor) puts the quotient q in the lane's upper half and
// leaves the remainder in its lower half.
inline uint64_t digit_word(uint32_t v) {
  const uint32_t high = v / k1e4;
  uint64_t x = v + high * ((uint64_t{1} << 32) - k1e4);
  x += ((x * 10486) >> 20 & 0x0000007f0000007f) * ((1 << 16) - 100);
  x += ((x * 103) >> 10 & 0x000f000f000f000f) * ((1 << 8) - 10);
  return x;
}

// The index of the highest byte of a digit_word that is not 0, which is the
// number's length less one: 0-7. The low bit, below every digit's highest
// bit, tells the compiler that the word is never 0.
inline unsigned top_digit(uint64_t digits) {
  return static_cast<unsigned>(std::bit_width(digits | 1) - 1) / 8;
}

// All eight digits of `v`, below 10^8.
inline char* put_eight(char* out, uint32_t v) {
  store_be64(out, digit_word(v) | kAsciiZeros);
  return out + 8;
}

// `v`, 0 < v < 10^8, without leading zeros; stores eight bytes. Always
// inline: left to the compiler, put_signed_long jumped to a copy of its own.
[[gnu::always_inline]] inline char* put_upto_eight(char* out, uint32_t v) {
  const uint64_t digits = digit_word(v);
  const unsigned top = top_digit(digits);
  store_be64(out, (digits | kAsciiZeros) << (56 - 8 * top));
  return out + 1 + top;
}

// The four digits of `v`, below 10^4, leading zeros included.
inline char* put_four(char* out, uint32_t v) {
  const uint32_t high = v / 100;  // two digits
  std::memcpy(out, &kPairs[size_t{2} * high], 2);
  std::memcpy(out + 2, &kPairs[size_t{2} * (v - high * 100)], 2);
  return out + 4;
}

inline constexpr uint32_t k1e6 = 1000000;

// `v`, 10^4 <= v < 10^6, a level's total as it most often outgrows four
// digits: one or two digits, copied as two from the pair of `high` or from
// its second digit on, then four by pairs; about ten instructions fewer
// than the eight digits of put_upto_eight, and a shorter chain. Stores six
// bytes.
inline char* put_five_or_six(char* out, uint32_t v) {
  const uint32_t high = v / k1e4;  // 1 to 99
  const size_t one_digit = high < 10;
  std::memcpy(out, &kPairs[size_t{2} * high + one_digit], 2);
  return put_four(out + 2 - one_digit, v - high * k1e4);
}

// `v`, below 10^4, without leading zeros; stores four bytes.
inline char* put_short(char* out, uint32_t v) {
  if (v < kShortLimit) [[likely]] {
    const char* const text = &kShortTexts[size_t{4} * v];
    std::memcpy(out, text, 4);
    return out + text[3];
  }
  return put_four(out, v);
}

// `v`, at least 10^8.
inline char* put_unsigned_large(char* out, uint32_t v) {
  // One or two digits, copied as two from the pair of `high` or from its
  // second digit on; the eight that follow overwrite a byte too many.
  const uint32_t high = v / k1e8;  // below 43
  const size_t one_digit = high < 10;
  std::memcpy(out, &kPairs[size_t{2} * high + one_digit], 2);
  return put_eight(out + 2 - one_digit, v - high * k1e8);
}

inline char* put_unsigned_large(char* out, uint64_t v) {
  constexpr uint64_t k1e16 = uint64_t{k1e8} * k1e8;
  if (v < k1e16) {
    const uint32_t high = static_cast<uint32_t>(v / k1e8);
    out = high < k1e4 ? put_short(out, high) : put_upto_eight(out, high);
    return put_eight(out, static_cast<uint32_t>(v - uint64_t{high} * k1e8));
  }
  const uint64_t high = v / k1e16;  // below 1845
  const uint64_t rest = v - high * k1e16;
  const uint64_t middle = rest / k1e8;
  out = put_eight(put_short(out, static_cast<uint32_t>(high)), static_cast<uint32_t>(middle));
  return put_eight(out, static_cast<uint32_t>(rest - middle * k1e8));
}

template <typename Unsigned>
char* put_unsigned(char* out, Unsigned v) {
  if (v < k1e4) [[likely]] {
    return put_short(out, static_cast<uint32_t>(v));
  }
  if (v < k1e8) return put_upto_eight(out, static_cast<uint32_t>(v));
  return put_unsigned_large(out, v);
}

// The numbers that put_signed_long leaves, negative or of more than eight
// digits: out of line and reached by a jump, so that put_signed_long
// saves no register.
template <typename Signed, typename Unsigned>
[[gnu::noinline]] char* put_signed_longest(char* out, Signed value) {
  if (value >= 0) return put_unsigned_large(out, static_cast<Unsigned>(value));
  *out = '-';
  return put_unsigned(out + 1, 0 - static_cast<Unsigned>(value));
}

// The numbers that are not from 0 to 999, out of line: the callers inline
// only the copy of a short text. A total or a price of four to eight digits,
// the common long numbers, takes one test for its range and one for its
// length; negative and longer ones go on to put_signed_longest.
template <typename Signed, typename Unsigned>
[[gnu::noinline]] char* put_signed_long(char* out, Signed value) {
  // A negative value is 2^bits less, above every number of eight digits.
  const Unsigned v = static_cast<Unsigned>(value);
  if (v < k1e8) [[likely]] {
    const uint32_t u = static_cast<uint32_t>(v);
    if (u < k1e4) return put_four(out, u);
    return u < k1e6 ? put_five_or_six(out, u) : put_upto_eight(out, u);
  }
  return put_signed_longest<Signed, Unsigned>(out, value);
}

// A number from 0 to 999, the most common of the report, is copied from
// kShortTexts in line, by the caller; any other goes to the call. One
// unsigned compare tells both the negative and the long numbers.
template <typename Signed, typename Unsigned>
[[gnu::always_inline]] inline char* put_signed_inline(char* out, Signed value) {
  if (static_cast<Unsigned>(value) < kShortLimit) [[likely]] {
    const char* const text = &kShortTexts[size_t{4} * static_cast<size_t>(value)];
    std::memcpy(out, text, 4);
    return out + text[3];
  }
  return put_signed_long<Signed, Unsigned>(out, value);
}

}  // namespace decimal_internal

// Writes `value` in decimal at `out` and returns the end of the text.
inline char* put_decimal(char* out, int64_t value) {
  return decimal_internal::put_signed_inline<int64_t, uint64_t>(out, value);
}
inline char* put_decimal(char* out, int32_t value) {
  return decimal_internal::put_signed_inline<int32_t, uint32_t>(out, value);
}

namespace decimal_internal {

// `v`, below 10^4, without leading zeros, ending at `end`; returns where it
// starts. Stores the four bytes before `end`.
inline char* put_short_before(char* end, uint32_t v) {
  if (v < kShortLimit) [[likely]] {
    const char* const text = &kShortTextsBefore[size_t{4} * v];
    std::memcpy(end - 4, text, 4);
    return end - text[0];
  }
  return put_four(end - 4, v) - 4;
}

// put_five_or_six, ending at `end`: the four, then the pair of `high`,
// whose leading zero, where it has one digit, falls before the text.
// Stores the six bytes before `end`.
inline char* put_five_or_six_before(char* end, uint32_t v) {
  const uint32_t high = v / k1e4;  // 1 to 99
  put_four(end - 4, v - high * k1e4);
  std::memcpy(end - 6, &kPairs[size_t{2} * high], 2);
  return end - 6 + (high < 10);
}

// `v`, 0 < v < 10^8, without leading zeros, ending at `end`; stores the
// eight bytes before `end`.
inline char* put_upto_eight_before(char* end, uint32_t v) {
  const uint64_t digits = digit_word(v);
  store_be64(end - 8, digits | kAsciiZeros);
  return end - 1 - top_digit(digits);
}

inline char* put_unsigned_before(char* end, uint32_t v) {
  if (v < k1e4) [[likely]] {
    return put_short_before(end, v);
  }
  if (v < k1e8) return put_upto_eight_before(end, v);
  // One or two digits before the last eight, copied as two: a digit's
  // leading zero falls on the byte before the text, which is the caller's.
  const uint32_t high = v / k1e8;
  put_eight(end - 8, v - high * k1e8);
  std::memcpy(end - 10, &kPairs[size_t{2} * high], 2);
  return end - 9 - (high >= 10);
}

inline char* put_unsigned_before(char* end, uint64_t v) {
  if (v < k1e4) [[likely]] {
    return put_short_before(end, static_cast<uint32_t>(v));
  }
  if (v < k1e8) return put_upto_eight_before(end, static_cast<uint32_t>(v));
  const uint64_t high = v / k1e8;
  put_eight(end - 8, static_cast<uint32_t>(v - high * k1e8));
  if (high < k1e4) return put_short_before(end - 8, static_cast<uint32_t>(high));
  if (high < k1e8) return put_upto_eight_before(end - 8, static_cast<uint32_t>(high));
  const uint64_t top = high / k1e8;  // below 1845
  put_eight(end - 16, static_cast<uint32_t>(high - top * k1e8));
  return put_short_before(end - 16, static_cast<uint32_t>(top));
}

template <typename Signed, typename Unsigned>
char* put_signed_before(char* end, Signed value) {
  if (value >= 0) [[likely]] {
    return put_unsigned_before(end, static_cast<Unsigned>(value));
  }
  char* const start = put_unsigned_before(end, 0 - static_cast<Unsigned>(value)) - 1;
  *start = '-';
  return start;
}

}  // namespace decimal_internal

namespace decimal_internal {

template <typename Signed, typename Unsigned>
[[gnu::noinline]] char* put_signed_before_longest(char* end, Signed value) {
  return put_signed_before<Signed, Unsigned>(end, value);
}

// put_signed_long's split, for put_signed_before.
template <typename Signed, typename Unsigned>
[[gnu::noinline]] char* put_signed_before_long(char* end, Signed value) {
  const Unsigned v = static_cast<Unsigned>(value);
  if (v < k1e8) [[likely]] {
    const uint32_t u = static_cast<uint32_t>(v);
    if (u < k1e4) return put_four(end - 4, u) - 4;
    return u < k1e6 ? put_five_or_six_before(end, u) : put_upto_eight_before(end, u);
  }
  return put_signed_before_longest<Signed, Unsigned>(end, value);
}

// put_signed_inline's split, for put_signed_before.
template <typename Signed, typename Unsigned>
[[gnu::always_inline]] inline char* put_signed_before_inline(char* end, Signed value) {
  if (static_cast<Unsigned>(value) < kShortLimit) [[likely]] {
    const char* const text = &kShortTextsBefore[size_t{4} * static_cast<size_t>(value)];
    std::memcpy(end - 4, text, 4);
    return end - text[0];
  }
  return put_signed_before_long<Signed, Unsigned>(end, value);
}

}  // namespace decimal_internal

// The text put_decimal writes, placed to end at `end`; returns its start,
// so that a number can be written in front of text already in place.
inline char* put_decimal_before(char* end, int64_t value) {
  return decimal_internal::put_signed_before_inline<int64_t, uint64_t>(end, value);
}
inline char* put_decimal_before(char* end, int32_t value) {
  return decimal_internal::put_signed_before_inline<int32_t, uint32_t>(end, value);
}

#endif  // MATCHER_REPORT_DECIMAL_H_
