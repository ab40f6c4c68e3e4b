// OrderTable: one Order slot per message, indexed by the message's
// zero-based position, holding only what the book may still need.
//
// Slots live in fixed-size chunks that are never moved, so a pointer to a
// slot stays valid while its order rests: the book relies on that. The
// table grows as messages arrive, never by the declared count, and a chunk
// that no accepted BUY or SELL wrote is never allocated. Memory follows the
// live book, not what was read: once messages have moved past a chunk, no
// later put() can write it, and when none of its orders rests any more the
// chunk is freed. Its slots then read as unwritten, which is what a cancel
// of any of them needs, since it changes nothing either way.
//
// An order rests exactly while its slot is written and its quantity is
// positive (an order that never rested has a quantity of 0 or less, and a
// filled or cancelled one 0), so the table tells which chunks to free by
// looking at its own slots, without being told by the book. Each chunk past
// the newest is looked at from the first slot that may still rest, a few
// chunks in turn whenever a chunk is added, so that every slot is passed
// once and a chunk that stays needed costs one look per turn.
#ifndef MATCHER_ORDER_TABLE_H_
#define MATCHER_ORDER_TABLE_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "order.h"

class OrderTable {
 public:
  static constexpr int kDefaultChunkBits = 12;  // 4096 slots, 48 KiB

  // Tests use small chunks, so that short runs free some.
  explicit OrderTable(int chunk_bits = kDefaultChunkBits)
      : chunk_bits_(chunk_bits), chunk_slots_(int32_t{1} << chunk_bits) {}

  // Writes slot `index` (not negative, and above every index written
  // before) with `order` and returns it. May throw std::bad_alloc.
  Order& put(int32_t index, const Order& order) {
    assert(index >= 0);
    const size_t chunk = static_cast<size_t>(index >> chunk_bits_);
    if (chunk >= chunks_.size()) [[unlikely]] {
      add_chunk(chunk);
    }
    return chunks_[chunk].slots[index & (chunk_slots_ - 1)] = order;
  }

  // The slot written for message index `index`, or nullptr when that slot
  // was never written or its chunk was freed.
  Order* find(int32_t index);

  // How many chunks are allocated, for tests and measurements.
  size_t chunks_held() const { return held_; }

 private:
  struct Chunk {
    std::unique_ptr<Order[]> slots;  // null: never allocated, or freed
    int32_t scan = 0;                // slots before this one no longer rest
  };

  // An unwritten slot's id never equals its index.
  static constexpr Order kUnwritten{-1, 0, 0};
  // How many earlier chunks are looked at whenever a chunk is added. With
  // k, the chunks that wait to be freed stay below 1 / (k - 1) of those
  // still needed.
  static constexpr size_t kLooksPerChunk = 4;

  // Allocates chunk `chunk`, every slot unwritten, after the newest one;
  // the chunks between stay unallocated.
  void add_chunk(size_t chunk);
  // Looks at the next few chunks past the newest and frees those in which
  // no order rests.
  void free_finished_chunks();
  // Whether an order still rests in `chunk`, which no put() can write any
  // more; moves its scan past the slots that no longer rest.
  bool still_needed(size_t chunk);

  int chunk_bits_;
  int32_t chunk_slots_;
  std::vector<Chunk> chunks_;
  // Allocated chunks below the newest, in no order, looked at in turn from
  // `next_look_`.
  std::vector<size_t> past_;
  size_t next_look_ = 0;
  size_t held_ = 0;
};

#endif  // MATCHER_ORDER_TABLE_H_
