#include "book/book_check.h"

namespace {

template <typename Compare>
std::string side_fault(const BookSide<Compare>& side, bool buy_side, const IsBuyOrder& is_buy) {
  const std::string name = buy_side ? "buy" : "sell";
  for (const auto& [price, level] : side.levels()) {
    const std::string where = name + " level " + std::to_string(price);
    if (level.orders.empty()) return where + " is empty";
    int64_t sum = 0;
    for (const auto& [id, order] : level.orders) {
      const std::string what = where + " order " + std::to_string(id);
      if (order->id != id) return what + " is filed under another id";
      if (order->quantity <= 0) return what + " has quantity " + std::to_string(order->quantity);
      if (order->price != price) return what + " has price " + std::to_string(order->price);
      if (is_buy(id) != buy_side) return what + " is on the wrong side";
      sum += order->quantity;
    }
    if (sum != level.total) {
      return where + " total " + std::to_string(level.total) + " but orders sum to " +
             std::to_string(sum);
    }
  }
  std::string fault;
  side.for_each_recent([&](int32_t price, const auto& level) {
    const auto found = side.levels().find(price);
    if (fault.empty() && (found == side.levels().end() || &found->second != &level->second)) {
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
  if (fault.empty() && !buy_book.empty() && !sell_book.empty()) {
    const int32_t bid = buy_book.levels().begin()->first;
    const int32_t ask = sell_book.levels().begin()->first;
    if (bid >= ask) {
      fault = "book crossed: bid " + std::to_string(bid) + " ask " + std::to_string(ask);
    }
  }
  return fault;
}
