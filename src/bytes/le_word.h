// Eight bytes of text as one 64-bit word, the first byte in the lowest
// eight bits, on every machine whatever its byte order.
//
// The reader's eight-at-a-time scans (token ends, digits, keywords) count
// bytes from the low end of such a word, so every such load goes through
// load_le64: on a little-endian machine it is one plain load, elsewhere the
// bytes are put together one by one. load_le64_bytewise is that portable
// form, which the tests also run on little-endian machines.
#ifndef MATCHER_BYTES_LE_WORD_H_
#define MATCHER_BYTES_LE_WORD_H_

#include <bit>
#include <cstdint>
#include <cstring>

inline uint64_t load_le64_bytewise(const char* p) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(p[i]);
  return word;
}

inline uint64_t load_le64(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  } else {
    return load_le64_bytewise(p);
  }
}

// The other order, for words whose first byte is the highest: the report's
// numbers, whose most significant digit is the word's highest byte.
inline void store_be64_bytewise(char* p, uint64_t word) {
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<char>(static_cast<unsigned char>(word >> (56 - 8 * i)));
}

inline void store_be64(char* p, uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) {
    std::memcpy(p, &word, sizeof word);
  } else if constexpr (std::endian::native == std::endian::little) {
    // The compilers turn the swap into one instruction.
    word = (word & 0x00000000ffffffff) << 32 | (word & 0xffffffff00000000) >> 32;
    word = (word & 0x0000ffff0000ffff) << 16 | (word & 0xffff0000ffff0000) >> 16;
    word = (word & 0x00ff00ff00ff00ff) << 8 | (word & 0xff00ff00ff00ff00) >> 8;
    std::memcpy(p, &word, sizeof word);
  } else {
    store_be64_bytewise(p, word);
  }
}

#endif  // MATCHER_BYTES_LE_WORD_H_
