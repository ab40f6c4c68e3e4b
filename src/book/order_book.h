// The order book: both sides of one limit order book, matching with
// price-time priority, resting of remainders and cancellation.
//
// Ownership: a side owns its levels; a level's queue links the slots of
// its orders through their `prev` and `next` and owns none of them. A
// side's cache of recent levels, its best-level pointer and the `level` of
// each order it rests point at its own levels. A slot's `quantity` is the
// one record of an order's remaining quantity. Every level and every leaf
// of a side's index comes from the NodePool handed to the side, which must
// outlive it. Whoever owns the slots is handed to each operation that
// starts or ends an order's rest, and told of it (slot_owner.h).
//
// The book alone decides whether an order rests: what is left of it after
// matching rests exactly when rests() holds of it.
//
// Invariants after every call, whatever the input:
// - a level exists on a side exactly while its queue holds an order;
// - a level's queue holds its orders oldest first, each order's `prev` and
//   `next` its neighbours, the first `prev` and the last `next` null;
// - a level's queue's lag is one of its orders;
// - every resting order's `level` is the level whose queue holds it;
// - every order in a level has a positive quantity and the level's price,
//   and sits on the side of its own message kind;
// - a level's `total` is the sum of its orders' quantities, kept by additions
//   and subtractions only;
// - every buy price is lower than every sell price;
// - every level a side's cache remembers is the side's level at that price;
// - a side's best-level pointer is its index's first level, nullptr when
//   the side is empty;
// - a side's best_changed() holds whenever its best level's price or total
//   differs from what it was at its last best_seen(), or at the last
//   clearing of the flag it shares (share_best_changed()).
//
// The book writes TRADE lines through the report and nothing else.
#ifndef MATCHER_BOOK_ORDER_BOOK_H_
#define MATCHER_BOOK_ORDER_BOOK_H_

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "book/level_cache.h"
#include "book/level_tree.h"
#include "book/node_pool.h"
#include "book/order.h"
#include "book/price_level.h"
#include "book/slot_owner.h"
#include "io/line_sink.h"
#include "report/best_level.h"
#include "report/report.h"

// Whether a leak checker accounts for every allocation at exit.
#if defined(__SANITIZE_ADDRESS__)
#define MATCHER_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define MATCHER_LEAK_CHECKED 1
#endif
#endif

// The slots of the leaves and of the inner nodes of a LevelTree type.
template <typename Tree>
struct TreeNodeSlots;
template <typename Value, typename Compare, int kLeafSlots, int kInnerSlots>
struct TreeNodeSlots<LevelTree<Value, Compare, kLeafSlots, kInnerSlots>> {
  static constexpr int kLeaf = kLeafSlots;
  static constexpr int kInner = kInnerSlots;
};

// The shape of a side's index: the slots its leaves and inner nodes use, at
// most the nodes' sizes, which are the defaults; fewer make splits and
// merges happen within a few levels, for tests.
struct LevelShape {
  // Either side's index: the two differ in their order only.
  using Nodes = TreeNodeSlots<LevelTree<PriceLevel*, std::less<int32_t>>>;
  int leaf_slots = Nodes::kLeaf;
  int inner_slots = Nodes::kInner;
};

// A side: its levels, each in a node of the pool, indexed by a B+tree from
// price to level, best price first, with the level operations that matching
// and cancellation use. The index is private so that every removal of a
// level goes through remove_level(), which keeps the cache of recent levels
// and the best-level pointer from pointing at a freed one.
template <typename Compare>
class BookSide {
  // The tests' hands inside a side, which break its invariants for the
  // audit to find; defined in the tests alone.
  friend struct BookSideTestPeer;

 public:
  using Index = LevelTree<PriceLevel*, Compare>;

  explicit BookSide(NodePool* pool, LevelShape shape = {})
      : levels_(pool, shape.leaf_slots, shape.inner_slots), pool_(pool) {}
  BookSide(const BookSide&) = delete;
  BookSide& operator=(const BookSide&) = delete;
  // Levels and leaves live in the pool, which frees its chunks whole, and a
  // level owns nothing else, so they need not be walked one by one at the
  // end, which on a wide book misses the cache at nearly every one. Builds
  // with a leak checker walk them, so that it accounts for every node.
  ~BookSide() {
    if constexpr (kWalkAtEnd) {
      levels_.for_each([&](int32_t, PriceLevel* level) { free_level(level); });
    } else {
      levels_.abandon_leaves_to_pool();
    }
  }

  bool empty() const { return best_ == nullptr; }
  // The best level, or nullptr when the side is empty.
  PriceLevel* best() { return best_; }
  const PriceLevel* best() const { return best_; }

  // Whether the best level's price or total may differ from what they
  // were at the last best_seen(), or at the side's start. Most messages
  // change neither side's best level, and a QUOTE line that repeats the
  // last then needs neither side read.
  bool best_changed() const { return *best_changed_; }
  void best_seen() { *best_changed_ = false; }
  // Makes `flag`, set now, the side's record of best_changed(), which
  // another side may share: its owner then reads and clears both sides'
  // at once. `flag` must outlive the side.
  void share_best_changed(bool* flag) {
    *flag = true;
    best_changed_ = flag;
  }
  // For every change to the total of `level`, one of the side's levels.
  void total_changed(const PriceLevel& level) {
    if (&level == best_) *best_changed_ = true;
  }
  // For a change to the best level's total.
  void best_total_changed() { *best_changed_ = true; }

  // The level at `price`, or nullptr; never creates one. The program
  // reaches a level by a rest or by an order's `level`; tests look levels
  // up here, through the cache as a rest would.
  PriceLevel* find_level(int32_t price) {
    if (PriceLevel* const* cached = recent_.find(price)) return *cached;
    PriceLevel* const* found = levels_.find(price);
    if (found == nullptr) return nullptr;
    recent_.remember(price, *found);
    return *found;
  }

  // The levels the side's index holds.
  size_t level_count() const { return levels_.size(); }

  // A hint for an order at `price` of this side, whose message comes next:
  // where it would rest behind the best rather than trade with `opposite`,
  // and the index holds at least `min_levels` levels, so that its search
  // misses the cache, the index's leaf for the price is fetched, and the
  // descent to it left for the rest's insertion to take (LevelTree::Hint).
  // Changes no level or order, so it may be made on the book as it stands
  // between messages; a price better than the best opens the first level,
  // found with no search, and a crossing order seldom rests. Always
  // inlined, as LevelTree::prefetch() is.
  template <typename OppositeCompare>
  [[gnu::always_inline]] void prefetch_rest(int32_t price,
                                            const BookSide<OppositeCompare>& opposite,
                                            size_t min_levels) const {
    if (searches_to_rest(price, opposite, min_levels)) levels_.prefetch(price);
  }
  // The step before prefetch_rest(), a message earlier, under the same
  // conditions: the index's lowest inner node on the way to the price
  // (LevelTree::prefetch_path()).
  template <typename OppositeCompare>
  [[gnu::always_inline]] void prefetch_rest_path(int32_t price,
                                                 const BookSide<OppositeCompare>& opposite,
                                                 size_t min_levels) const {
    if (searches_to_rest(price, opposite, min_levels)) levels_.prefetch_path(price);
  }
  // Whether an order at `price` would rest behind the best rather than
  // trade with `opposite`, its rest searching an index of at least
  // `min_levels` levels: the prefetches' condition.
  template <typename OppositeCompare>
  [[gnu::always_inline]] bool searches_to_rest(int32_t price,
                                               const BookSide<OppositeCompare>& opposite,
                                               size_t min_levels) const {
    if (levels_.size() < min_levels || best_ == nullptr || Compare{}(price, best_->price)) {
      return false;
    }
    return opposite.empty() || OppositeCompare{}(price, opposite.best()->price);
  }
  // Hints for a cancel of `order`, which rests on this side, in two steps a
  // message apart. The first fetches its level and its neighbours in the
  // queue, which the withdrawal writes; and, where the index holds at least
  // `min_levels` levels and the order is not at the best, the index's
  // lowest inner node on the way to its price, which the step with kLeaf,
  // the second, follows to the leaf that the level's removal would search.
  // Changes no level or order.
  template <bool kLeaf>
  [[gnu::always_inline]] void prefetch_withdraw(const Order& order, size_t min_levels) const {
    if constexpr (!kLeaf) {
      __builtin_prefetch(order.level);
      __builtin_prefetch(order.prev);
      __builtin_prefetch(order.next);
    }
    if (levels_.size() < min_levels || order.level == best_) return;
    if constexpr (kLeaf) {
      levels_.prefetch(order.price);
    } else {
      levels_.prefetch_path(order.price);
    }
  }

  // Rests `order`, of this side and newer than every order it holds, at
  // the end of its price's level, which it opens if there is none, and
  // makes that level the order's.
  void rest(Order& order) {
    const int32_t price = order.price;
    LevelCache::Entry& recent = recent_.slot_for(price);
    PriceLevel* level = recent.level;
    if (recent.price != price) {
      level = open_or_find(order, recent);
      if (level == nullptr) return;
    }
    level->rest(order);
    total_changed(*level);
  }

  // Removes `level`, whose queue is empty, from the side.
  void remove_level(PriceLevel* level) {
    assert(level->orders.empty());
    recent_.forget(level->price);
    if (level == best_) {
      levels_.erase_first();
      best_ = levels_.empty() ? nullptr : levels_.first_value();
      *best_changed_ = true;
    } else {
      levels_.erase(level->price);
    }
    free_level(level);
  }

  // For audits: f(price, const PriceLevel&) for every level, best first.
  template <typename F>
  void for_each_level(F f) const {
    levels_.for_each([&](int32_t price, const PriceLevel* level) { f(price, *level); });
  }
  // For audits: the indexed level at `price`, or nullptr, found without the
  // cache.
  const PriceLevel* indexed_level(int32_t price) const {
    PriceLevel* const* found = levels_.find(price);
    return found != nullptr ? *found : nullptr;
  }
  // For audits: the index's first broken invariant, or "".
  std::string index_fault() const { return levels_.check(); }
  // For audits: every level the cache remembers, by its price.
  template <typename F>
  void for_each_recent(F f) const {
    recent_.for_each(f);
  }

 private:
#ifdef MATCHER_LEAK_CHECKED
  static constexpr bool kWalkAtEnd = true;
#else
  static constexpr bool kWalkAtEnd = false;
#endif
  static_assert(std::is_trivially_destructible_v<PriceLevel>);

  // The level at `order`'s price, which the cache does not hold, found in
  // the index; or, where there is none, nullptr once the order has opened
  // a new one. Either way `recent`, the cache's slot for the price, files
  // the level.
  PriceLevel* open_or_find(Order& order, LevelCache::Entry& recent) {
    const int32_t price = order.price;
    // Allocated before the index changes, so that running out of memory
    // leaves the side as it was.
    auto* fresh = static_cast<PriceLevel*>(pool_->allocate(sizeof(PriceLevel)));
    // A price better than the best opens the side's first level, where
    // the index needs no search; most new levels open there.
    const bool best = best_ == nullptr || Compare{}(price, best_->price);
    PriceLevel** found;
    try {
      found = best ? &levels_.insert_first(price) : &levels_.find_or_insert(price);
    } catch (...) {
      pool_->deallocate(fresh, sizeof(PriceLevel));
      throw;
    }
    PriceLevel*& slot = *found;
    if (!best && slot != nullptr) {
      pool_->deallocate(fresh, sizeof(PriceLevel));
      recent = LevelCache::Entry{price, slot};
      return slot;
    }
    // A new level holds the order alone, which changes no other level's
    // total: the side's best changes only where the level is the best.
    slot = new (fresh) PriceLevel{0, OrderQueue{}, price};
    fresh->open(order);
    if (best) {
      best_ = fresh;
      *best_changed_ = true;
    }
    recent = LevelCache::Entry{price, fresh};
    return nullptr;
  }

  void free_level(PriceLevel* level) {
    pool_->deallocate(level, sizeof(PriceLevel));
  }

  Index levels_;
  PriceLevel* best_ = nullptr;  // the index's first value
  // Set when best_ moves to another level or its total changes (among them
  // a level that a rest opens as the best), cleared by best_seen() alone or,
  // when shared, by the flag's owner; set at the start, when nothing is
  // seen. The side's own unless shared.
  bool own_best_changed_ = true;
  bool* best_changed_ = &own_best_changed_;
  LevelCache recent_;
  NodePool* pool_;
};
using BuySide = BookSide<std::greater<int32_t>>;  // highest bid first
using SellSide = BookSide<std::less<int32_t>>;    // lowest ask first

// Whether what is left of `order`, once matched, rests; for an order whose
// message has been carried out, whether it rests now. A quantity of 0 is a
// finished order, and one that was not positive never rested.
inline bool rests(const Order& order) {
  return order.quantity > 0;
}

namespace book_internal {

// True when an incoming order at `limit` crosses a resting level at `level`
// of the side ordered by Compare: the level is as good as the limit or
// better. For the sell side (ascending) that is level <= limit.
template <typename Compare>
bool crosses(int32_t limit, int32_t level) {
  return !Compare{}(limit, level);
}

// Fills `order` against the best levels of `opposite` while it crosses them,
// then rests the remainder on `own`, telling `slots` of each order that
// stops or starts resting.
template <typename OwnCompare, typename OppositeCompare, typename Slots>
[[gnu::always_inline]] inline void match_and_rest(Order& order, BookSide<OwnCompare>& own,
                                                  BookSide<OppositeCompare>& opposite,
                                                  TradeWriter& trades, LineSink& out,
                                                  Slots& slots) {
  // Whether `order` has quantity left and crosses the opposite best level.
  const auto crosses_best = [&] {
    return order.quantity > 0 && !opposite.empty() &&
           crosses<OppositeCompare>(order.price, opposite.best()->price);
  };
  if (crosses_best()) {
    // Each fill changes the opposite best level's total, or removes it:
    // told once for all of this order's.
    opposite.best_total_changed();
    do {
      PriceLevel& level = *opposite.best();
      const int32_t price = level.price;
      Order& resting = *level.orders.head;
      // The order after it is the level's next head, whose slot a long
      // queue seldom holds in the cache; it arrives while this fill's TRADE
      // line is written, and the one `ahead` while the fills up to it are.
      __builtin_prefetch(resting.next);
      __builtin_prefetch(resting.ahead);
      const int32_t fill = std::min(order.quantity, resting.quantity);
      trades.write(out, fill, price, order, resting);
      order.quantity -= fill;
      resting.quantity -= fill;
      level.total -= fill;
      if (resting.quantity == 0) {
        level.orders.pop_front();
        slots.release(resting);
        if (level.orders.empty()) opposite.remove_level(&level);
      }
    } while (crosses_best());
  }
  if (!rests(order)) return;
  // Ids ascend with arrival, so a new order always goes last.
  own.rest(order);
  slots.keep(order);
}

}  // namespace book_internal

// The book's operations are defined here, always inlined, so that the
// message loop runs each message without a call: a call to each kept out
// of line cost about 11 instructions per message on the market and deep
// shapes, and a cancel's two calls about 28 on the realistic one.

// Matches the just-filled slot `order` of a BUY message against `sell_book`,
// writing a TRADE line per fill to `out` through `trades`, then rests what
// is left on `buy_book`. An order whose quantity is not positive neither
// trades nor rests. `slots`, the owner of the orders' slots, is told of
// every resting order filled and of the order if it rests.
template <SlotOwner Slots = UntrackedSlots>
[[gnu::always_inline]] inline void process_buy(Order& order, BuySide& buy_book, SellSide& sell_book,
                                               TradeWriter& trades, LineSink& out,
                                               Slots&& slots = {}) {
  book_internal::match_and_rest(order, buy_book, sell_book, trades, out, slots);
}

// The same for a SELL message: matches against `buy_book`, rests on
// `sell_book`.
template <SlotOwner Slots = UntrackedSlots>
[[gnu::always_inline]] inline void process_sell(Order& order, SellSide& sell_book,
                                                BuySide& buy_book, TradeWriter& trades,
                                                LineSink& out, Slots&& slots = {}) {
  book_internal::match_and_rest(order, sell_book, buy_book, trades, out, slots);
}

// The side's first level, or none when the side is empty.
template <typename Compare>
BestLevel best_level(const BookSide<Compare>& side) {
  const PriceLevel* level = side.best();
  if (level == nullptr) return BestLevel{};
  return BestLevel{true, level->total, level->price};
}

namespace book_internal {

// Withdraws what is left of `order`, which rests on `side`, marks it
// finished and tells `slots` that it no longer rests.
template <typename Compare, typename Slots>
[[gnu::always_inline]] inline void withdraw(Order& order, BookSide<Compare>& side, Slots& slots) {
  PriceLevel& level = *order.level;
  level.total -= order.quantity;
  side.total_changed(level);
  level.orders.remove(order);
  order.quantity = 0;
  slots.release(order);
  if (level.orders.empty()) side.remove_level(&level);
}

}  // namespace book_internal

// Withdraws what is left of `order` if it rests on `side`, marks it
// finished and tells `slots` that it no longer rests. Does nothing when the
// order does not rest (rests()) or rests on the other side.
template <typename Compare, SlotOwner Slots = UntrackedSlots>
[[gnu::always_inline]] inline void cancel_in_side(Order& order, BookSide<Compare>& side,
                                                  Slots&& slots = {}) {
  // Subtracting the quantity of an order that never rested, a negative one,
  // would corrupt the level total of the orders that do.
  if (!rests(order)) return;
  // Nothing rests at a price better than the best level, and the book is
  // never crossed: every bid is at or below the best bid, below every ask.
  // So an order that rests and whose price this side's best does not beat
  // rests on this side, in the level it names.
  if (side.empty() || Compare{}(order.price, side.best()->price)) return;
  book_internal::withdraw(order, side, slots);
}

// A hint for cancel_in_book(order) in one of the next messages
// (BookSide::prefetch_withdraw()), on the side that the cancel would pick.
template <bool kLeaf>
[[gnu::always_inline]] inline void prefetch_cancel(const Order& order, const BuySide& buy_book,
                                                   const SellSide& sell_book, size_t min_levels) {
  if (!rests(order)) return;
  if (!sell_book.empty() && order.price >= sell_book.best()->price) {
    sell_book.prefetch_withdraw<kLeaf>(order, min_levels);
  } else {
    buy_book.prefetch_withdraw<kLeaf>(order, min_levels);
  }
}

// cancel_in_side() on both sides, with one test of the price: a resting
// order at or above the best ask is an ask, since every bid is below it,
// and any other resting order is a bid.
template <SlotOwner Slots = UntrackedSlots>
[[gnu::always_inline]] inline void cancel_in_book(Order& order, BuySide& buy_book,
                                                  SellSide& sell_book, Slots&& slots = {}) {
  if (!rests(order)) return;
  if (!sell_book.empty() && order.price >= sell_book.best()->price) {
    book_internal::withdraw(order, sell_book, slots);
  } else {
    book_internal::withdraw(order, buy_book, slots);
  }
}

#endif  // MATCHER_BOOK_ORDER_BOOK_H_
