// Numbers of the input: the count, quantities, prices and message numbers.
//
// A number is a whole token of at most kMaxTokenLength bytes: an optional
// '+' or '-', then one or more decimal digits (leading zeros allowed),
// within the 32-bit signed range. Anything else, such as "10.5", "1e3",
// "0x10", "+-5" or "2147483648", is not a number, so a malformed field can
// never be half read.
//
// read_number is the one reader of numbers, for the message loop's one-pass
// reading of its buffer and for its token-by-token reading alike. Its fast
// path, read_number_fast, takes eight bytes at a time and decides nearly
// every number; its fallback, read_number_fallback, decides every token.
#ifndef MATCHER_INPUT_NUMBER_H_
#define MATCHER_INPUT_NUMBER_H_

#include <bit>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>

#include "bytes/digit_mask.h"
#include "bytes/le_word.h"
#include "input/token.h"

namespace number_internal {

inline constexpr uint64_t kOnes = 0x0101010101010101;  // 1 in every byte

// Flags the bytes of `word` that are not ASCII digits, given `digits`, the
// word less '0' in every byte: a digit byte is then 0 to 9, and adding 0x76
// sets the top bit of every other byte below 0x80. Only the lowest flag is
// exact (a borrow or carry from a flagged byte may flag the bytes above
// it); that is the one the callers use.
inline uint64_t non_digits(uint64_t digits) {
  return (digits | (digits + kOnes * 0x76)) & (kOnes * 0x80);
}

// The value of eight digit bytes, the first one lowest (as load_le64 loads
// them), each byte already reduced to 0..9: pairs, then fours, then the
// eight, each step one multiplication whose high part is dropped. GCC
// made the first multiplication a shift and two additions, three
// instructions where a multiplication by a register takes two: the
// multiplier is hidden from it so that it multiplies.
inline uint64_t eight_digits(uint64_t digits) {
  uint64_t pairs = 1 + (10 << 8);
#if defined(__GNUC__)
  asm("" : "+r"(pairs));
#endif
  digits = (digits * pairs) >> 8 & 0x00ff00ff00ff00ff;
  digits = (digits * (1 + (100 << 16))) >> 16 & 0x0000ffff0000ffff;
  return (digits * (1 + (10000ULL << 32))) >> 32;
}

// The value of the `n` (1 to 4) digits that begin `digits`, four bytes less
// '0' in every byte: pairs, then the four, shifted as a whole word is but
// modulo 32.
inline uint32_t leading_digits(uint32_t digits, size_t n) {
  assert(n >= 1 && n <= 4);
  uint32_t four = digits << ((0U - 8U * static_cast<unsigned>(n)) & 31U);
  four = static_cast<uint32_t>(four * uint32_t{1 + (10 << 8)}) >> 8 & 0x00ff00ffU;
  return static_cast<uint32_t>(four * uint32_t{1 + (100 << 16)}) >> 16;
}

// leading_digits for `n` (1 to 8) digits as a whole word, whatever `n`.
// The shift count is 64 - 8n taken modulo 64, as machines shift, so that it
// costs no more than a negation.
inline uint64_t leading_digits_as_word(uint64_t digits, size_t n) {
  assert(n >= 1 && n <= 8);
  return eight_digits(digits << ((0U - 8U * static_cast<unsigned>(n)) & 63U));
}

// The value of the `n` (1 to 8) digits that begin `digits`, a word less
// '0' in every byte. Always inlined: in the message loop, past the
// compiler's growth limits, it was otherwise made a call.
[[gnu::always_inline]] inline uint64_t leading_digits(uint64_t digits, size_t n) {
  assert(n >= 1 && n <= 8);
  if (n <= 4) [[likely]] {
    return leading_digits(static_cast<uint32_t>(digits), n);
  }
  return leading_digits_as_word(digits, n);
}

// Whether `c`, the byte after a token's digits, is white space, where
// `kUsual` is the one that most often ends the token: the table is read
// only for another byte.
template <char kUsual>
[[gnu::always_inline]] inline bool ends_token(char c) {
  if (c == kUsual) [[likely]] {
    return true;
  }
  return is_token_space(c);
}

inline constexpr uint64_t kPowersOfTen[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// A number as the calls below return it: the end of the token, or nullptr,
// and the value, a negative one as its two's complement, which the int32_t
// that stores it takes modulo 2^32. Returned rather than stored through a
// reference, so that the caller's value need not live in memory.
struct NumberRead {
  const char* end;
  uint64_t value;
};

// The unsigned number that starts at `p` with the eight digits that are
// `digits` (the word there less '0' in every byte), and ends within the
// next eight bytes at white space, most often `kUsualEnd`: its end and
// value, or nullptr (a non-digit before white space, or 16 digits or more).
template <char kUsualEnd>
[[gnu::always_inline]] inline NumberRead long_digits(const char* p, uint64_t digits) {
  // Eight digits, so the token reaches at least eight bytes further and
  // eight more can be read.
  const uint64_t next = load_le64(p + 8) - kOnes * '0';
  const uint64_t flags = non_digits(next);
  if (flags == 0) return {nullptr, 0};
  const size_t n = static_cast<unsigned>(std::countr_zero(flags)) / 8U;
  if (!ends_token<kUsualEnd>(p[8 + n])) return {nullptr, 0};
  uint64_t number = eight_digits(digits);
  if (n > 0) number = number * kPowersOfTen[n] + leading_digits(next, n);
  return {p + 8 + n, number};
}

// read_number_fast for the token that starts with a byte that is no digit:
// a sign and then digits, or no number at all. A call of its own, so that
// each field read in the message loop inlines less.
template <char kUsualEnd>
[[gnu::noinline]] NumberRead signed_number(const char* p) {
  const char sign = *p;
  if (sign != '-' && sign != '+') return {nullptr, 0};
  const bool negative = sign == '-';
  ++p;
  const uint64_t digits = load_le64(p) - kOnes * '0';
  const uint64_t flags = non_digits(digits);
  uint64_t number;
  if (flags != 0) {
    // At most seven digits, within the range.
    const size_t n = static_cast<unsigned>(std::countr_zero(flags)) / 8U;
    if (n == 0 || !ends_token<kUsualEnd>(p[n])) return {nullptr, 0};
    number = leading_digits(digits, n);
    p += n;
  } else {
    const NumberRead read = long_digits<kUsualEnd>(p, digits);
    if (read.end == nullptr || read.value > uint64_t{INT32_MAX} + negative) return {nullptr, 0};
    number = read.value;
    p = read.end;
  }
  return {p, negative ? 0 - number : number};
}

// read_number_fast for eight digits or more, unsigned: a call of its own
// too, whose value comes back in registers.
template <char kUsualEnd>
[[gnu::noinline]] NumberRead unsigned_long_number(const char* p, uint64_t digits) {
  const NumberRead read = long_digits<kUsualEnd>(p, digits);
  if (read.end == nullptr || read.value > uint64_t{INT32_MAX}) return {nullptr, 0};
  return read;
}

}  // namespace number_internal

// The fast path of read_number, for the token that starts at `p`: stores
// the value and returns the end of the token, or returns nullptr when it
// cannot tell: the token is not a number, or it has 16 digits or more
// (leading zeros). The token must end at white space, and up to seven bytes
// past that white-space byte may be read, as the read-ahead rule allows.
// At a white-space byte, where the token is empty, it returns nullptr.
// Always inlined: the message loop, which reads most numbers here, is past
// the compiler's growth limits, which would otherwise make it a call.
//
// With kShort, for a field that most often has at most three digits (a
// quantity), it first tests the word's low four bytes, whose constants fit
// in instructions. With kLong, for a field that most often has five to
// eight digits (a message number, in a run of more than a few thousand
// messages), it converts the digits as a whole word whatever their count,
// with no test for four or fewer. The result is the same whatever the hint.
// kUsualEnd is the white-space byte that most often ends the field: the
// byte after the digits is compared with it first, and looked up only where
// it differs, so that the common field takes one compare and no load of the
// table.
enum class NumberHint { kAny, kShort, kLong };

template <NumberHint kHint = NumberHint::kAny, char kUsualEnd = ' '>
[[gnu::always_inline]] inline const char* read_number_fast(const char* p, int32_t& value) {
  // Its words reach at most seven bytes past the white space that ends the
  // token.
  static_assert(kReadAheadBytes >= sizeof(uint64_t) - 1);
  using namespace number_internal;
  static_assert(is_token_space(kUsualEnd));
  const uint64_t word = load_le64(p);
  if constexpr (kHint == NumberHint::kShort) {
    // The low half of the flags below, computed alone: where it holds one,
    // it holds the lowest.
    const uint32_t low_digits = static_cast<uint32_t>(word) - uint32_t{0x30303030};
    const uint32_t low_flags =
        (low_digits | (low_digits + uint32_t{0x76767676})) & uint32_t{0x80808080};
    if (low_flags != 0) [[likely]] {
      const size_t n = static_cast<unsigned>(std::countr_zero(low_flags)) / 8U;
      if (n != 0) [[likely]] {
        if (!ends_token<kUsualEnd>(p[n])) return nullptr;
        value = static_cast<int32_t>(leading_digits(low_digits, n));
        return p + n;
      }
      const NumberRead read = signed_number<kUsualEnd>(p);
      value = static_cast<int32_t>(read.value);
      return read.end;
    }
  }
  // Most numbers are unsigned and shorter than eight digits, which cannot
  // leave the range. Where the word holds a byte that is no digit, the
  // token's first such byte is in it, at n (0 to 7).
  const uint64_t digits = word - kOnes * '0';
  const uint64_t flags = non_digits(digits);
  if (flags != 0) [[likely]] {
    // Divided as unsigned, whose 32-bit shift leaves n widened, where a
    // signed count would need a sign extension.
    const size_t n = static_cast<unsigned>(std::countr_zero(flags)) / 8U;
    if (n != 0) [[likely]] {
      if (!ends_token<kUsualEnd>(p[n])) return nullptr;
      if constexpr (kHint == NumberHint::kLong) {
        value = static_cast<int32_t>(leading_digits_as_word(digits, n));
      } else {
        value = static_cast<int32_t>(leading_digits(digits, n));
      }
      return p + n;
    }
    const NumberRead read = signed_number<kUsualEnd>(p);
    value = static_cast<int32_t>(read.value);
    return read.end;
  }
  const NumberRead read = unsigned_long_number<kUsualEnd>(p, digits);
  value = static_cast<int32_t>(read.value);
  return read.end;
}

// The common pair of fields of a BUY or SELL, for the token that starts
// at `p`: a first number of one to four digits ended by kFirstEnd, then
// one white-space byte and a second number, most often ended by
// kSecondEnd, as read_number_fast reads it. Stores both and returns the
// position of the white space that ends the second, or returns nullptr for
// anything else, which read_number_fast decides field by field; where this
// decides, that agrees. One mask of the sixteen bytes from `p` (kMask,
// non_digit_mask or its portable form) finds both fields' ends, so the
// second's common end needs no word of its own and does not wait for the
// first's. Sixteen bytes from `p` must be readable: `p` is at most at the
// end of the reader's window, followed by the sentinel and the read-ahead.
template <char kFirstEnd, char kSecondEnd, uint32_t (*kMask)(const char*)>
[[gnu::always_inline]] inline const char* read_number_pair_fast(const char* p, int32_t& first,
                                                                int32_t& second) {
  static_assert(kReadAheadBytes >= 16 - 2);
  using namespace number_internal;
  const uint32_t mask = kMask(p);
  // The builtin, not std::countr_zero, whose test for 0 the compiler keeps:
  // it cannot see that the mask's bit 16 is set.
  const auto n = static_cast<unsigned>(__builtin_ctz(mask));
  if (n - 1 >= 4 || p[n] != kFirstEnd) [[unlikely]] {
    return nullptr;
  }
  first = static_cast<int32_t>(
      leading_digits(static_cast<uint32_t>(load_le64(p)) - uint32_t{0x30303030}, n));
  const char* const q = p + n + 1;
  const auto m = static_cast<unsigned>(__builtin_ctz(mask >> (n + 1)));
  const uint64_t digits = load_le64(q) - kOnes * '0';
  // As read_number_fast goes on from its flags, here from the mask.
  NumberRead read;
  if (m - 1 < 7) [[likely]] {
    if (!ends_token<kSecondEnd>(q[m])) return nullptr;
    second = static_cast<int32_t>(leading_digits(digits, m));
    return q + m;
  }
  if (m == 0) {
    read = signed_number<kSecondEnd>(q);
  } else {
    read = unsigned_long_number<kSecondEnd>(q, digits);
  }
  second = static_cast<int32_t>(read.value);
  return read.end;
}

// The fallback of read_number, which decides every token, with from_chars.
[[gnu::noinline]] inline const char* read_number_fallback(const char* first, const char* last,
                                                          int32_t& value) {
  const char* p = first;
  // from_chars takes '-' but not '+': one '+' is ours to strip, and what
  // follows it must not be a sign, so "+-5" stays malformed.
  if (*p == '+' && (++p == last || *p == '-')) return nullptr;
  const auto [stop, error] = std::from_chars(p, last, value);
  if (error != std::errc{} || !is_token_space(*stop)) return nullptr;
  // However many leading zeros: past this length a token is no number.
  if (static_cast<size_t>(stop - first) > kMaxTokenLength) return nullptr;
  return stop;
}

// Reads the number that the token starting at `first` is: stores its value
// and returns the end of the token (its white-space byte), or returns
// nullptr when the token is not a number. The token must end at white
// space at or before `last`, `last` must be white space, and seven bytes
// past it must be readable.
inline const char* read_number(const char* first, const char* last, int32_t& value) {
  assert(first < last && !is_token_space(*first) && is_token_space(*last));
  const char* end = read_number_fast(first, value);
  if (end == nullptr) [[unlikely]] {
    end = read_number_fallback(first, last, value);
  }
  return end;
}

// Whether the whole of `token`, as the reader hands it out, is a number;
// stores its value if so.
inline bool read_number(const Token& token, int32_t& value) {
  const char* const end = token.text.data() + token.text.size();
  return read_number(token.text.data(), end, value) == end;
}

#endif  // MATCHER_INPUT_NUMBER_H_
