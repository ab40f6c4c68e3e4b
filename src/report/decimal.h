// Decimal text of the report's integers: no padding, no plus sign, a minus
// sign for negative values; the same text as std::to_chars.
//
// Written for the short numbers the report is mostly made of: the length is
// found by a few comparisons and the digits are copied two at a time from a
// table, most significant first, so that a number of up to four digits
// costs a handful of instructions. At most 20 bytes are written.
#ifndef MATCHER_REPORT_DECIMAL_H_
#define MATCHER_REPORT_DECIMAL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// 10^(kDigits / 2), what splits a number of kDigits (4 or 8) in halves.
template <int kDigits>
inline constexpr uint32_t kHalf = kDigits == 8 ? 10000 : 100;

// All `kDigits` (2, 4 or 8) digits of `v`, below 10^kDigits, leading zeros
// included: the high half, then the low half.
template <int kDigits>
char* put_all(char* out, uint32_t v) {
  if constexpr (kDigits == 2) {
    std::memcpy(out, &kPairs[size_t{2} * v], 2);
    return out + 2;
  } else {
    const uint32_t high = v / kHalf<kDigits>;
    return put_all<kDigits / 2>(put_all<kDigits / 2>(out, high), v - high * kHalf<kDigits>);
  }
}

// `v`, below 10^kDigits, without leading zeros.
template <int kDigits>
char* put_upto(char* out, uint32_t v) {
  if constexpr (kDigits == 2) {
    if (v < 10) {
      *out = static_cast<char>('0' + v);
      return out + 1;
    }
    return put_all<2>(out, v);
  } else {
    if (v < kHalf<kDigits>) return put_upto<kDigits / 2>(out, v);
    const uint32_t high = v / kHalf<kDigits>;
    return put_all<kDigits / 2>(put_upto<kDigits / 2>(out, high), v - high * kHalf<kDigits>);
  }
}

inline char* put_unsigned(char* out, uint64_t v) {
  constexpr uint64_t k1e8 = 100000000;
  if (v < k1e8) [[likely]] {
    return put_upto<8>(out, static_cast<uint32_t>(v));
  }
  if (v < k1e8 * k1e8) {
    out = put_upto<8>(out, static_cast<uint32_t>(v / k1e8));
  } else {
    out = put_upto<4>(out, static_cast<uint32_t>(v / (k1e8 * k1e8)));
    out = put_all<8>(out, static_cast<uint32_t>(v / k1e8 % k1e8));
  }
  return put_all<8>(out, static_cast<uint32_t>(v % k1e8));
}

}  // namespace decimal_internal

// Writes `value` in decimal at `out` and returns the end of the text.
inline char* put_decimal(char* out, int64_t value) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  return decimal_internal::put_unsigned(out, magnitude);
}

namespace decimal_internal {

// The digits of `v` ending at `end`, two at a time from the least
// significant; returns where they start.
template <typename Unsigned>
char* put_unsigned_before(char* end, Unsigned v) {
  while (v >= 100) {
    const Unsigned high = v / 100;
    end -= 2;
    std::memcpy(end, &kPairs[size_t{2} * static_cast<size_t>(v - high * 100)], 2);
    v = high;
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, &kPairs[size_t{2} * static_cast<size_t>(v)], 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

template <typename Signed, typename Unsigned>
char* put_signed_before(char* end, Signed value) {
  const bool negative = value < 0;
  Unsigned magnitude = static_cast<Unsigned>(value);
  if (negative) magnitude = 0 - magnitude;
  end = put_unsigned_before(end, magnitude);
  if (negative) *--end = '-';
  return end;
}

}  // namespace decimal_internal

// The text put_decimal writes, placed to end at `end`; returns its start,
// so that a number can be written in front of text already in place.
inline char* put_decimal_before(char* end, int64_t value) {
  return decimal_internal::put_signed_before<int64_t, uint64_t>(end, value);
}
inline char* put_decimal_before(char* end, int32_t value) {
  return decimal_internal::put_signed_before<int32_t, uint32_t>(end, value);
}

#endif  // MATCHER_REPORT_DECIMAL_H_
