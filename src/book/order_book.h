// The order book: both sides of one limit order book, matching with
// price-time priority, resting of remainders and cancellation.
//
// Ownership: a side owns its levels; a level's queue links slots of the
// order table through their `prev` and `next` and owns none of them. A
// side's cache of recent levels points into its own map. A slot's
// `quantity` is the one record of an order's remaining quantity. Every node
// comes from the NodePool handed to the side, which must outlive it. A side
// given an order table hands it every order that stops resting there; a
// side given none leaves finished slots to their owner.
//
// Invariants after every call, whatever the input:
// - a level exists on a side exactly while its queue holds an order;
// - a level's queue holds its orders oldest first, each order's `prev` and
//   `next` its neighbours, the first `prev` and the last `next` null;
// - every order in a level has a positive quantity and the level's price,
//   and sits on the side of its own message kind;
// - a level's `total` is the sum of its orders' quantities, kept by additions
//   and subtractions only;
// - every buy price is lower than every sell price;
// - every level a side's cache remembers is the side's level at that price.
//
// The book writes TRADE lines through the report and nothing else.
#ifndef MATCHER_BOOK_ORDER_BOOK_H_
#define MATCHER_BOOK_ORDER_BOOK_H_

#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <type_traits>
#include <utility>

#include "book/level_cache.h"
#include "book/node_pool.h"
#include "io/line_sink.h"
#include "order.h"
#include "order_table.h"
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

// A level's resting orders, oldest first, linked through their slots:
// the oldest is at hand for a fill and the newest for a rest, and any one
// leaves in constant time.
struct OrderQueue {
  Order* head = nullptr;  // oldest
  Order* tail = nullptr;  // newest

  bool empty() const { return head == nullptr; }

  void push_back(Order& order) {
    order.prev = tail;
    order.next = nullptr;
    (tail != nullptr ? tail->next : head) = &order;
    tail = &order;
  }

  void pop_front() {
    head = head->next;
    (head != nullptr ? head->prev : tail) = nullptr;
  }

  void remove(Order& order) {
    (order.prev != nullptr ? order.prev->next : head) = order.next;
    (order.next != nullptr ? order.next->prev : tail) = order.prev;
  }
};

struct PriceLevel {
  int64_t total = 0;  // wide enough never to overflow; see BestLevel
  OrderQueue orders;
};

// A side: an ordered map from price to level, best price first, with the
// level operations that matching and cancellation use. The map is private
// so that every removal of a level goes through remove_level(), which keeps
// the cache of recent levels from pointing at an erased one.
template <typename Compare>
class BookSide {
 public:
  using Levels =
      std::map<int32_t, PriceLevel, Compare, PoolAllocator<std::pair<const int32_t, PriceLevel>>>;
  using iterator = typename Levels::iterator;

  explicit BookSide(NodePool* pool, OrderTable* table = nullptr)
      : levels_(typename Levels::allocator_type(pool)), table_(table) {}
  BookSide(const BookSide&) = delete;
  BookSide& operator=(const BookSide&) = delete;
  // Every node lives in the pool, which frees its chunks whole, and a level
  // owns nothing else, so the map need not be walked node by node at the
  // end, which on a wide book misses the cache at nearly every node. Builds
  // with a leak checker walk it, so that it accounts for every node.
  ~BookSide() {
    if constexpr (kWalkAtEnd) levels_.~Levels();
  }

  const Levels& levels() const { return levels_; }
  bool empty() const { return levels_.empty(); }
  iterator best() { return levels_.begin(); }
  iterator end() { return levels_.end(); }

  // The level at `price`, or end(); never creates one.
  iterator find_level(int32_t price) {
    if (const iterator* cached = recent_.find(price)) return *cached;
    const iterator level = levels_.find(price);
    if (level != levels_.end()) recent_.remember(price, level);
    return level;
  }

  // The level at `price`, created empty if there is none.
  PriceLevel& level_for_rest(int32_t price) {
    if (const iterator* cached = recent_.find(price)) return (*cached)->second;
    const iterator level = levels_.try_emplace(price).first;
    recent_.remember(price, level);
    return level->second;
  }

  // Removes `level`, whose map of orders is empty, from the side.
  void remove_level(iterator level) {
    assert(level->second.orders.empty());
    recent_.forget(level->first);
    levels_.erase(level);
  }

  // Hands `order`, which no longer rests here, back to the order table.
  void retire(Order& order) {
    if (table_ != nullptr) table_->release(order);
  }

  // The order table the side hands finished orders to, or nullptr.
  const OrderTable* table() const { return table_; }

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

  union {
    Levels levels_;
  };
  LevelCache<iterator> recent_;
  OrderTable* table_;
};
using BuySide = BookSide<std::greater<int32_t>>;  // highest bid first
using SellSide = BookSide<std::less<int32_t>>;    // lowest ask first

// Matches the just-filled slot `order` of a BUY message against `sell_book`,
// writing a TRADE line per fill to `out` through `trades`, then rests what
// is left on `buy_book`. An order whose quantity is not positive neither
// trades nor rests.
void process_buy(Order& order, BuySide& buy_book, SellSide& sell_book, TradeWriter& trades,
                 LineSink& out);

// The same for a SELL message: matches against `buy_book`, rests on
// `sell_book`.
void process_sell(Order& order, SellSide& sell_book, BuySide& buy_book, TradeWriter& trades,
                  LineSink& out);

// The side's first level, or none when the side is empty.
template <typename Compare>
BestLevel best_level(const BookSide<Compare>& side) {
  if (side.empty()) return BestLevel{};
  const auto& [price, level] = *side.levels().begin();
  return BestLevel{true, level.total, price};
}

// Withdraws what is left of `order` if it rests on `side`, marks it
// finished and retires it. Does nothing when the order is finished, never
// rested (a quantity that was not positive) or rests on the other side. An
// order of positive quantity must rest on one side or the other.
template <typename Compare>
void cancel_in_side(Order& order, BookSide<Compare>& side);

#endif  // MATCHER_BOOK_ORDER_BOOK_H_
