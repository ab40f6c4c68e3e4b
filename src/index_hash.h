// IndexHash: the order table's hash of an order id to a cell of its index,
// keyed by random tables, so that no input fixed in advance can choose
// where its ids fall.
//
// Simple tabulation: each of the id's four bytes picks a word from a table
// of its own, and the four words are xored. For any set of ids chosen
// without knowing the tables, linear probing over this hash takes an
// expected constant number of probes per operation, as with a truly random
// hash (Patrascu and Thorup, "The power of simple tabulation hashing",
// 2011), where a fixed multiply lets an input that knows the multiplier
// pile its ids into one run. The bytes are taken by shifts, so the hash is
// the same on every byte order.
//
// The tables are filled from a SplitMix64 sequence that starts at a seed;
// reseed() moves on to fresh tables, for an index that rebuilds itself
// after a run grew too long. 4 KiB, held inside the order table.
#ifndef MATCHER_INDEX_HASH_H_
#define MATCHER_INDEX_HASH_H_

#include <cstddef>
#include <cstdint>

class IndexHash {
 public:
  explicit IndexHash(uint64_t seed) : state_(seed) {}

  // Fresh tables from the next words of the sequence.
  void reseed() {
    for (auto& table : tables_) {
      for (size_t i = 0; i < 256; i += 2) {
        const uint64_t word = next_word();
        table[i] = static_cast<uint32_t>(word);
        table[i + 1] = static_cast<uint32_t>(word >> 32);
      }
    }
  }

  uint32_t operator()(int32_t id) const {
    const uint32_t key = static_cast<uint32_t>(id);
    return tables_[0][key & 0xFF] ^ tables_[1][(key >> 8) & 0xFF] ^ tables_[2][(key >> 16) & 0xFF] ^
           tables_[3][key >> 24];
  }

 private:
  uint64_t next_word() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  uint64_t state_;
  uint32_t tables_[4][256] = {};
};

#endif  // MATCHER_INDEX_HASH_H_
