#include "order_table_check.h"

#include <cstddef>

namespace {

// The first order of `side` that is not the table's slot for its id,
// described, or ""; counts the side's orders into `orders`. The book is
// sound, so its queues end.
template <typename Compare>
std::string slots_fault(const BookSide<Compare>& side, const std::string& name,
                        const OrderTable& table, size_t& orders) {
  std::string fault;
  side.for_each_level([&](int32_t price, const PriceLevel& level) {
    for (const Order* order = level.orders.head; fault.empty() && order != nullptr;
         order = order->next) {
      if (table.find(order->id) != order) {
        fault = name + " level " + std::to_string(price) + " order " + std::to_string(order->id) +
                " is not the table's slot for its id";
      }
      ++orders;
    }
  });
  return fault;
}

std::string table_fault(const OrderTable& table, size_t book_orders) {
  std::string fault = table.fault();
  if (!fault.empty()) return "order table: " + fault;
  table.for_each([&](const Order& order) {
    if (fault.empty() && order.quantity <= 0) {
      fault = "order table files order " + std::to_string(order.id) + " of quantity " +
              std::to_string(order.quantity);
    }
  });
  if (!fault.empty()) return fault;
  // Every order of the book is a distinct entry of the table, so equal
  // counts leave no entry outside the book.
  if (table.size() != book_orders) {
    return "order table files " + std::to_string(table.size()) + " orders but " +
           std::to_string(book_orders) + " rest";
  }
  return "";
}

}  // namespace

std::string book_and_table_fault(const BuySide& buy_book, const SellSide& sell_book,
                                 const IsBuyOrder& is_buy, const OrderTable& table) {
  std::string fault = book_fault(buy_book, sell_book, is_buy);
  if (!fault.empty()) return fault;
  size_t orders = 0;
  fault = slots_fault(buy_book, "buy", table, orders);
  if (fault.empty()) fault = slots_fault(sell_book, "sell", table, orders);
  if (fault.empty()) fault = table_fault(table, orders);
  return fault;
}
