// OrderTable: one Order slot per message, indexed by the message's
// zero-based position.
//
// The table grows as messages arrive, never by the declared count, so memory
// follows what was actually read. Slots live in fixed-size chunks that are
// never moved, so a pointer to a slot stays valid for the table's lifetime:
// the book relies on that. Slots that no accepted BUY or SELL wrote read as
// unwritten.
#ifndef MATCHER_ORDER_TABLE_H_
#define MATCHER_ORDER_TABLE_H_

#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "order.h"

class OrderTable {
 public:
  // Writes slot `index` (not negative) with `order` and returns it. May
  // throw std::bad_alloc.
  Order& put(int32_t index, const Order& order) {
    assert(index >= 0);
    if (static_cast<size_t>(index >> kChunkBits) >= chunks_.size()) [[unlikely]] {
      add_chunks_for(index);
    }
    return slot(index) = order;
  }

  // The slot written for message index `index`, or nullptr when that slot
  // was never written.
  Order* find(int32_t index);

 private:
  // An unwritten slot's id never equals its index.
  static constexpr Order kUnwritten{-1, 0, 0};
  static constexpr int kChunkBits = 12;
  static constexpr int32_t kChunkSlots = int32_t{1} << kChunkBits;

  Order& slot(int32_t index) {
    return chunks_[static_cast<size_t>(index >> kChunkBits)][index & (kChunkSlots - 1)];
  }

  // Allocates chunks up to the one that holds slot `index`, every slot
  // unwritten.
  void add_chunks_for(int32_t index);

  std::vector<std::unique_ptr<Order[]>> chunks_;
};

#endif  // MATCHER_ORDER_TABLE_H_
