// The count of a node's keys that come before a key, taken with SSE2
// compares where the machine has them. A leaf's eight keys are compared at
// once, so the count waits on one load of the keys, where a binary search
// waits on one load per step; an inner node's 32 take one step of the
// search, to the half that holds the answer, and the half's 16 at once: two
// loads to wait on in place of six, in about the instructions of the search.
// LevelTree uses them for nodes of those sizes, and its own binary search,
// the portable twin, everywhere else; tests check that the two agree.
//
// The keys are ascending in the order the count is for (ascending or
// descending int32), then padded with the last int32 in that order, which
// comes before no key; all of them must be readable, and the 32 of an
// inner node 16-byte aligned, as its compares take them from memory.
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
  // Each lane -1 where its key comes before, 0 elsewhere, narrowed to a
  // byte a key with zeros after: the keys ascend, so the lanes that count
  // are the first ones, and the count is the first zero bit of the mask.
  const __m128i before = kAscending
                             ? _mm_packs_epi32(_mm_cmpgt_epi32(k, low), _mm_cmpgt_epi32(k, high))
                             : _mm_packs_epi32(_mm_cmpgt_epi32(low, k), _mm_cmpgt_epi32(high, k));
  const auto mask =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(before, _mm_setzero_si128())));
  return __builtin_ctz(~mask);
}

// The number of the 32 `keys`, 16-byte aligned, before `key`, in the order
// of count_before_8(). keys[15] comes before `key` exactly when the first
// half does, all of it, and then the second half holds the rest of the
// count; otherwise no key of the second half counts.
template <bool kAscending>
inline int count_before_32(const int32_t* keys, int32_t key) {
  const int skipped = (kAscending ? keys[15] < key : keys[15] > key) * 16;
  const __m128i* half = reinterpret_cast<const __m128i*>(keys + skipped);
  const __m128i k = _mm_set1_epi32(key);
  const auto lanes_before = [k](const __m128i* four) {
    const __m128i loaded = _mm_load_si128(four);
    return kAscending ? _mm_cmpgt_epi32(k, loaded) : _mm_cmpgt_epi32(loaded, k);
  };
  // A byte a key, the first ones -1 as in count_before_8(); the 16 bits of
  // the mask leave ~mask a set bit past them, so that all 16 count too.
  const __m128i before =
      _mm_packs_epi16(_mm_packs_epi32(lanes_before(half), lanes_before(half + 1)),
                      _mm_packs_epi32(lanes_before(half + 2), lanes_before(half + 3)));
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(before));
  return skipped + __builtin_ctz(~mask);
}
#else
inline constexpr bool kVectorised = false;

// Declared only, so that a caller's branch on kVectorised compiles on every
// machine; they are never called here.
template <bool kAscending>
int count_before_8(const int32_t* keys, int32_t key);
template <bool kAscending>
int count_before_32(const int32_t* keys, int32_t key);
#endif

}  // namespace key_count

#endif  // MATCHER_BOOK_KEY_COUNT_H_
