#include "book/book_check.h"

namespace {

template <typename Compare>
std::string side_fault(const BookSide<Compare>& side, bool buy_side, const IsBuyOrder& is_buy) {
  const std::string name = buy_side ? "buy" : "sell";
  for (const auto& [price, level] : side) {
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
  return "";
}

}  // namespace

std::string book_fault(const BuySide& buy_book, const SellSide& sell_book,
                       const IsBuyOrder& is_buy) {
  std::string fault = side_fault(buy_book, true, is_buy);
  if (fault.empty()) fault = side_fault(sell_book, false, is_buy);
  if (fault.empty() && !buy_book.empty() && !sell_book.empty() &&
      buy_book.begin()->first >= sell_book.begin()->first) {
    fault = "book crossed: bid " + std::to_string(buy_book.begin()->first) + " ask " +
            std::to_string(sell_book.begin()->first);
  }
  return fault;
}
