// The count of a leaf's eight keys that come before a key, taken with SSE2
// compares where the machine has them: every key is compared at once, so
// the count waits on one load of the keys, where a binary search waits on
// one load per step. LevelTree uses it for its leaves, and its own binary
// search, the portable twin, everywhere else; tests check that the two
// agree.
//
// The keys are ascending in the order the count is for (ascending or
// descending int32), then padded with the last int32 in that order, which
// comes before no key; eight of them must be readable.
#ifndef MATCHER_BOOK_KEY_COUNT_H_
#define MATCHER_BOOK_KEY_COUNT_H_

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace key_count {

#if defined(__SSE2__)
inline constexpr bool kVectorised = true;

// The number of the eight `keys` before `key`: below it when `kAscending`,
// above it otherwise.
template <bool kAscending>
inline int count_before_8(const int32_t* keys, int32_t key) {
  const __m128i k = _mm_set1_epi32(key);
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 4));
  // Each lane -1 where its key comes before, 0 elsewhere; summed across.
  __m128i before = kAscending ? _mm_add_epi32(_mm_cmpgt_epi32(k, low), _mm_cmpgt_epi32(k, high))
                              : _mm_add_epi32(_mm_cmpgt_epi32(low, k), _mm_cmpgt_epi32(high, k));
  before = _mm_add_epi32(before, _mm_shuffle_epi32(before, 0x4E));
  before = _mm_add_epi32(before, _mm_shuffle_epi32(before, 0xB1));
  return -_mm_cvtsi128_si32(before);
}
#else
inline constexpr bool kVectorised = false;

// Declared only, so that a caller's branch on kVectorised compiles on every
// machine; it is never called here.
template <bool kAscending>
int count_before_8(const int32_t* keys, int32_t key);
#endif

}  // namespace key_count

#endif  // MATCHER_BOOK_KEY_COUNT_H_
