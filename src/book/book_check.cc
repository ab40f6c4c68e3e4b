/*
 * Audits a book in stages and words the first fault it meets: a side's index, its levels and their
 * queues, its best-level pointer, its cache, and last the two sides against each other. A later
 * stage reports only when the earlier ones found nothing, as it leans on what they checked. An
 * empty string passed up means no fault so far.
 */
#include "book/book_check.h"

namespace {

// The first fault of `level`, the side's level at `price`.
std::string level_fault(const std::string& name, int32_t price, const PriceLevel& level,
                        bool buy_side, const IsBuyOrder& is_buy) {
  const std::string where = name + " level " + std::to_string(price);
  if (level.price != price) return where + " is filed as price " + std::to_string(level.price);
  if (level.orders.empty()) return where + " is empty";
  if (level.orders.head->prev != nullptr) return where + " has an order before its head";
  int64_t sum = 0;
  const Order* before = nullptr;
  bool lag_seen = false;
  for (const Order* order = level.orders.head; order != nullptr; order = order->next) {
    lag_seen = lag_seen || order == level.orders.lag();
    const std::string what = where + " order " + std::to_string(order->id);
    // Strictly rising ids also end the walk when the links form a loop: a queue running 3, 7, 3
    // stops at the second 3.
    if (before != nullptr && order->id <= before->id) {
      return what + " follows order " + std::to_string(before->id);
    }
    if (order->prev != before) return what + " links back to another order";
    if (order->quantity <= 0) return what + " has quantity " + std::to_string(order->quantity);
    if (order->price != price) return what + " has price " + std::to_string(order->price);
    if (is_buy(order->id) != buy_side) return what + " is on the wrong side";
    if (order->level != &level) return what + " names another level as its own";
    sum += order->quantity;
    before = order;
  }
  if (level.orders.tail != before) return where + " has a tail that is not its last order";
  // The order that lag() gives must be met on the walk, so a pointer to an order that has left the
  // queue is caught without being followed.
  if (!lag_seen) return where + " points ahead from an order not in its queue";
  if (sum != level.total) {
    return where + " total " + std::to_string(level.total) + " but orders sum to " +
           std::to_string(sum);
  }
  return "";
}

template <typename Compare>
std::string side_fault(const BookSide<Compare>& side, bool buy_side, const IsBuyOrder& is_buy) {
  const std::string name = buy_side ? "buy" : "sell";
  std::string fault = side.index_fault();
  if (!fault.empty()) return name + " index: " + fault;
  const PriceLevel* first = nullptr;
  side.for_each_level([&](int32_t price, const PriceLevel& level) {
    if (first == nullptr) first = &level;
    // The walk can't be cut short, so later levels are passed over once a fault is set.
    if (fault.empty()) fault = level_fault(name, price, level, buy_side, is_buy);
  });
  if (!fault.empty()) return fault;
  if (side.best() != first) return name + " best level is not the first level";
  side.for_each_recent([&](int32_t price, const PriceLevel* level) {
    // Compares pointers only, so a dangling cache entry is reported and not read through.
    if (fault.empty() && side.indexed_level(price) != level) {
      fault = name + " cache holds price " + std::to_string(price) + " but not its level";
    }
  });
  return fault;
}

}  // namespace

std::string book_fault(const BuySide& buy_book, const SellSide& sell_book,
                       const IsBuyOrder& is_buy) {
  std::string fault = side_fault(buy_book, true, is_buy);
  if (fault.empty()) fault = side_fault(sell_book, false, is_buy);
  // Both sides need a level before best() is dereferenced. Equal prices count as crossed: bid 100
  // with ask 100 is a fault.
  if (fault.empty() && !buy_book.empty() && !sell_book.empty()) {
    const int32_t bid = buy_book.best()->price;
    const int32_t ask = sell_book.best()->price;
    if (bid >= ask) {
      fault = "book crossed: bid " + std::to_string(bid) + " ask " + std::to_string(ask);
    }
  }
  return fault;
}
