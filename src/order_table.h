// OrderTable: one Order slot per message, indexed by the message's
// zero-based position, holding only what the book may still need.
//
// The table grows as messages arrive, never by the declared count, and a
// chunk of slots that no accepted BUY or SELL wrote is never allocated.
// Memory follows the live book, not what was read: once messages have
// moved past a chunk, no later put() can write it, and tidy() frees it when
// none of its orders rests any more, or, when only a few still rest, moves
// those few into a chunk of their own size. A freed slot reads as
// unwritten, which is what a cancel of it needs: it changes nothing either
// way.
//
// An order rests exactly while its slot is written and its quantity is
// positive (an order that never rested has a quantity of 0 or less, and a
// filled or cancelled one 0), so the table tells which chunks to free from
// its own slots, without being told by the book. Each chunk past the newest
// is looked at from the first slot that may still rest, a few chunks in
// turn whenever a chunk has been added, so that every slot is passed once
// and a chunk that stays needed costs one look per turn.
//
// Ownership: the table owns every slot. A slot stays where it is while it
// rests, except when tidy() moves it, and then tidy() tells its caller,
// which must make the book refer to the copy before tidy() returns.
#ifndef MATCHER_ORDER_TABLE_H_
#define MATCHER_ORDER_TABLE_H_

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "order.h"

class OrderTable {
 public:
  static constexpr int kDefaultChunkBits = 12;  // 4096 slots, 48 KiB

  // Tests use small chunks, so that short runs free and move some.
  explicit OrderTable(int chunk_bits = kDefaultChunkBits)
      : chunk_bits_(chunk_bits), chunk_slots_(int32_t{1} << chunk_bits) {}

  // Writes slot `index` (not negative, and above every index written
  // before) with `order` and returns it. May throw std::bad_alloc.
  [[gnu::always_inline]] Order& put(int32_t index, const Order& order) {
    assert(index >= 0);
    const size_t chunk = static_cast<size_t>(index >> chunk_bits_);
    if (chunk >= chunks_.size()) [[unlikely]] {
      add_chunk(chunk);
    }
    return chunks_[chunk].slots[index & (chunk_slots_ - 1)] = order;
  }

  // The slot written for message index `index`, or nullptr when that slot
  // was never written or is freed.
  Order* find(int32_t index);

  // Whether tidy() has work: a chunk was added since it last ran.
  bool tidy_due() const { return tidy_due_; }

  // Looks at a few chunks past the newest: frees those in which no order
  // rests, and moves the orders that rest in a sparse one into a chunk of
  // their own size, calling `moved(from, to)` for each with the slot it
  // leaves and its copy. May throw std::bad_alloc.
  template <typename Moved>
  void tidy(Moved&& moved) {
    tidy_due_ = false;
    for (size_t looks = 0; looks < kLooksPerTidy && !past_.empty(); ++looks) {
      if (next_look_ >= past_.size()) next_look_ = 0;
      const size_t chunk = past_[next_look_];
      if (!still_needed(chunk)) {
        release(chunk);
        continue;
      }
      compact_if_sparse(chunk, moved);
      ++next_look_;
    }
  }

  // How many chunks are allocated, whole or moved, and how many slots they
  // hold, for tests and measurements.
  size_t chunks_held() const;
  size_t slots_held() const;

 private:
  struct Chunk {
    // Null: never allocated, or freed. A whole chunk is indexed by the
    // slot's place in it; a compact one holds the orders that rested when it
    // was made, in id order.
    std::unique_ptr<Order[]> slots;
    int32_t size = 0;
    bool compact = false;
    int32_t scan = 0;  // slots before this one no longer rest
  };

  // An unwritten slot's id never equals its index.
  static constexpr Order kUnwritten{-1, 0, 0};
  // How many chunks one tidy() looks at. With k, the chunks that wait to be
  // freed stay below 1 / (k - 1) of those still needed.
  static constexpr size_t kLooksPerTidy = 4;
  // At each look at a whole chunk that stays needed, every so many of its
  // slots are sampled; when no more than an eighth of those rest, its
  // resting orders are moved if they fill no more than a quarter of it.
  static constexpr int32_t kSampleStep = 64;

  // Allocates chunk `chunk`, every slot unwritten, after the newest one;
  // the chunks between stay unallocated.
  [[gnu::noinline]] void add_chunk(size_t chunk);
  // Whether an order still rests in `chunk`, which no put() can write any
  // more; moves its scan past the slots that no longer rest.
  bool still_needed(size_t chunk);
  void release(size_t chunk);

  bool rests(const Chunk& c, int32_t first, int32_t at) const {
    const Order& slot = c.slots[static_cast<size_t>(at)];
    return slot.id == (c.compact ? slot.id : first + at) && slot.quantity > 0;
  }

  template <typename Moved>
  void compact_if_sparse(size_t chunk, Moved& moved) {
    Chunk& c = chunks_[chunk];
    if (c.compact) return;
    const int32_t first = static_cast<int32_t>(chunk) << chunk_bits_;
    const int32_t step = std::max(int32_t{1}, std::min(kSampleStep, c.size / 8));
    // From past the scan, whose slot is known to rest.
    int32_t sampled = 0;
    int32_t sampled_resting = 0;
    for (int32_t at = c.scan + 1; at < c.size; at += step) {
      ++sampled;
      sampled_resting += rests(c, first, at) ? 1 : 0;
    }
    if (sampled_resting * 8 > sampled) return;
    // At most a quarter of the chunk moves; past that it stays as it is.
    const size_t room = static_cast<size_t>(c.size / 4);
    if (scratch_.size() < room) scratch_.resize(room);
    size_t n = 0;
    for (int32_t at = c.scan; at < c.size; ++at) {
      if (!rests(c, first, at)) continue;
      if (n == room) return;
      scratch_[n++] = c.slots[static_cast<size_t>(at)];
    }
    auto slots = std::make_unique_for_overwrite<Order[]>(n);
    for (size_t i = 0; i < n; ++i) {
      Order& to = slots[i] = scratch_[i];
      moved(c.slots[static_cast<size_t>(to.id - first)], to);
    }
    c.slots = std::move(slots);
    c.size = static_cast<int32_t>(n);
    c.compact = true;
    c.scan = 0;
  }

  int chunk_bits_;
  int32_t chunk_slots_;
  std::vector<Chunk> chunks_;
  // Allocated chunks below the newest, in no order, looked at in turn from
  // `next_look_`.
  std::vector<size_t> past_;
  size_t next_look_ = 0;
  bool tidy_due_ = false;
  // The resting orders of a chunk being moved, before the compact chunk of
  // their number is allocated; kept to spare an allocation per move.
  std::vector<Order> scratch_;
};

#endif  // MATCHER_ORDER_TABLE_H_
