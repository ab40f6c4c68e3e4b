// LevelCache: a side's levels filed by the low bits of their price, so that
// finding the level at a price needs no search of the side's index when the
// price has been used lately.
//
// Order flow mostly moves within a few dozen prices of the best ones, and
// each of those keeps its own slot here. A slot holds one price and a
// pointer to its level; a lookup of another price in the same slot misses,
// and the caller searches the index as it would without the cache.
//
// The cache owns nothing. Its owner must forget a price before freeing that
// level, since a remembered pointer would then dangle.
#ifndef MATCHER_BOOK_LEVEL_CACHE_H_
#define MATCHER_BOOK_LEVEL_CACHE_H_

#include <cstddef>
#include <cstdint>

struct PriceLevel;

class LevelCache {
 public:
  static constexpr size_t kSlots = 64;
  static_assert(kSlots % 2 == 0, "a vacant price differs from its slot's in the low bit");

  LevelCache() {
    for (size_t slot = 0; slot < kSlots; ++slot) {
      entries_[slot] = Entry{vacant(static_cast<int32_t>(slot)), nullptr};
    }
  }

  // A slot: one price and its level.
  struct Entry {
    int32_t price;
    PriceLevel* level;  // meaningful only while `price` is not vacant
  };

  // The slot that files `price`. It remembers the level at `price` when its
  // `price` is that price; a caller that finds another there may file that
  // level in it, as remember() would, without reckoning the slot again.
  Entry& slot_for(int32_t price) { return entries_[slot_of(price)]; }

  // The remembered level at `price`, or nullptr.
  PriceLevel* const* find(int32_t price) const {
    const Entry& entry = entries_[slot_of(price)];
    return entry.price == price ? &entry.level : nullptr;
  }

  // Files `level`, the level at `price`, in place of whatever its slot held.
  void remember(int32_t price, PriceLevel* level) {
    entries_[slot_of(price)] = Entry{price, level};
  }

  void forget(int32_t price) {
    Entry& entry = entries_[slot_of(price)];
    if (entry.price == price) entry.price = vacant(price);
  }

  // Calls `f(price, level)` for every remembered level, for audits.
  template <typename F>
  void for_each(F f) const {
    for (size_t slot = 0; slot < kSlots; ++slot) {
      if (slot_of(entries_[slot].price) == slot) f(entries_[slot].price, entries_[slot].level);
    }
  }

 private:
  static size_t slot_of(int32_t price) { return static_cast<uint32_t>(price) % kSlots; }
  // A price of another slot than `price`'s, so that no lookup in that slot
  // can match it: the low bit differs, and kSlots is even. Made from the
  // price itself, a forget needs no second reckoning of its slot.
  static int32_t vacant(int32_t price) { return price ^ 1; }

  Entry entries_[kSlots];  // a slot's entry is vacant when its price is another slot's
};

#endif  // MATCHER_BOOK_LEVEL_CACHE_H_
