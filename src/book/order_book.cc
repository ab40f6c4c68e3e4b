#include "book/order_book.h"

#include <algorithm>
#include <cassert>

#include "report/report.h"

namespace {

// True when an incoming order at `limit` crosses a resting level at `level`
// of the side ordered by Compare: the level is as good as the limit or
// better. For the sell side (ascending) that is level <= limit.
template <typename Compare>
bool crosses(int32_t limit, int32_t level) {
  return !Compare{}(limit, level);
}

// Fills `order` against the best levels of `opposite` while it crosses them,
// then rests the remainder on `own`.
template <typename OwnCompare, typename OppositeCompare>
[[gnu::flatten]] void match_and_rest(Order& order, BookSide<OwnCompare>& own,
                                     BookSide<OppositeCompare>& opposite, TradeWriter& trades,
                                     LineSink& out) {
  while (order.quantity > 0 && !opposite.empty()) {
    PriceLevel& level = *opposite.best();
    const int32_t price = level.price;
    if (!crosses<OppositeCompare>(order.price, price)) break;
    Order& resting = *level.orders.head;
    const int32_t fill = std::min(order.quantity, resting.quantity);
    trades.write(out, fill, price);
    order.quantity -= fill;
    resting.quantity -= fill;
    level.total -= fill;
    if (resting.quantity == 0) {
      level.orders.pop_front();
      opposite.retire(resting);
      if (level.orders.empty()) opposite.remove_level(&level);
    }
  }
  if (order.quantity <= 0) return;
  PriceLevel& level = own.level_for_rest(order.price);
  level.total += order.quantity;
  // Ids ascend with arrival, so a new order always goes last.
  level.orders.push_back(order);
}

}  // namespace

void process_buy(Order& order, BuySide& buy_book, SellSide& sell_book, TradeWriter& trades,
                 LineSink& out) {
  match_and_rest(order, buy_book, sell_book, trades, out);
}

void process_sell(Order& order, SellSide& sell_book, BuySide& buy_book, TradeWriter& trades,
                  LineSink& out) {
  match_and_rest(order, sell_book, buy_book, trades, out);
}

template <typename Compare>
void cancel_in_side(Order& order, BookSide<Compare>& side) {
  // A quantity of 0 is a finished order; a negative one never rested, and
  // subtracting it would corrupt the level total of the orders that do.
  if (order.quantity <= 0) return;
  // Nothing rests at a price better than the best level; this spares the
  // search on the side an order does not belong to.
  if (side.empty() || Compare{}(order.price, side.best()->price)) return;
  PriceLevel* const found = side.find_level(order.price);
  if (found == nullptr) return;
  PriceLevel& level = *found;
  // A resting order's price has a level on its own side only, so the order
  // is in this level's queue.
  level.total -= order.quantity;
  level.orders.remove(order);
  order.quantity = 0;
  side.retire(order);
  if (level.orders.empty()) side.remove_level(&level);
}

template void cancel_in_side(Order&, BuySide&);
template void cancel_in_side(Order&, SellSide&);
