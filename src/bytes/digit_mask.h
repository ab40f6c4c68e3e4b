// Which of sixteen bytes are not ASCII digits, as a mask whose bit i stands
// for the byte at p + i, on every machine whatever its byte order or the
// signedness of char. Bit 16 is always set, as if a seventeenth byte were
// no digit, so that a count of the mask's trailing zeros, even of the mask
// shifted right by a field, is at most 16 and never that of 0.
//
// non_digit_mask is SSE2's compare of sixteen bytes at once where the
// target has it (every x86-64), and non_digit_mask_bytewise elsewhere: the
// portable form, which the tests run beside it on every machine. Every bit
// is exact, not only the lowest, so that one mask serves the fields of a
// message one after another.
#ifndef MATCHER_BYTES_DIGIT_MASK_H_
#define MATCHER_BYTES_DIGIT_MASK_H_

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define MATCHER_SSE2_DIGIT_MASK 1
#endif

inline uint32_t non_digit_mask_bytewise(const char* p) {
  uint32_t mask = uint32_t{1} << 16;
  for (int i = 0; i < 16; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    mask |= static_cast<uint32_t>(c < '0' || c > '9') << i;
  }
  return mask;
}

#ifdef MATCHER_SSE2_DIGIT_MASK
// '0' to '9' plus 0x50 are -128 to -119 as signed bytes, and every other
// byte -118 or more; adding 118 with signed saturation leaves the digits
// negative and makes every other byte 0 or more, so that the sign bits are
// the digits, and the mask is their inversion, which sets bit 16 in the
// same step. A compare in place of the saturating add took GCC one
// instruction more, to copy its constant.
inline uint32_t non_digit_mask_sse2(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
  const __m128i digits = _mm_adds_epi8(moved, _mm_set1_epi8(118));
  return static_cast<uint32_t>(_mm_movemask_epi8(digits)) ^ 0x1ffffU;
}
#endif

inline uint32_t non_digit_mask(const char* p) {
#ifdef MATCHER_SSE2_DIGIT_MASK
  return non_digit_mask_sse2(p);
#else
  return non_digit_mask_bytewise(p);
#endif
}

#endif  // MATCHER_BYTES_DIGIT_MASK_H_
