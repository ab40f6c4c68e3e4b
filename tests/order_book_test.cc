#include "book/order_book.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "book/book_check.h"
#include "book/node_pool.h"
#include "level_tree_peer.h"
#include "memory_sink.h"
#include "order_table_check.h"
#include "report/report.h"

namespace {

// One step of a scenario: 'B' and 'S' place an order of quantity `a` at
// price `b`; 'C' cancels the order placed by step number `a` (1-based).
struct Step {
  char kind;
  int32_t a;
  int32_t b = 0;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  // The lines the last step writes, its QUOTE line included.
  std::vector<std::string> last_lines;
};

// How a step's cancel reaches the book: cancel_in_side() on each side in
// turn, or cancel_in_book(), which picks the side by the order's price.
enum class CancelBy { kEachSide, kWholeBook };
constexpr CancelBy kCancelForms[] = {CancelBy::kEachSide, CancelBy::kWholeBook};

class Book {
 public:
  explicit Book(CancelBy cancel_by = CancelBy::kEachSide) : cancel_by_(cancel_by) {}

  // Runs the steps, auditing the book after each, and returns what the last
  // step wrote.
  std::vector<std::string> run(const std::vector<Step>& steps) {
    std::vector<std::string> lines;
    for (const Step& step : steps) {
      MemorySink out;
      apply(step, out);
      write_quote(out, best_level(buy_book_), best_level(sell_book_));
      EXPECT_EQ(book_fault(buy_book_, sell_book_, [&](int32_t id) { return is_buy_[id]; }), "");
      lines = out.lines;
    }
    return lines;
  }

  Order& order(size_t step_number) { return slots_[step_number - 1]; }

 private:
  void apply(const Step& step, LineSink& out) {
    const auto id = static_cast<int32_t>(slots_.size());
    slots_.push_back(Order{id, step.a, step.b});
    is_buy_.push_back(step.kind == 'B');
    Order& o = slots_.back();
    if (step.kind == 'B') {
      process_buy(o, buy_book_, sell_book_, trades_, out);
    } else if (step.kind == 'S') {
      process_sell(o, sell_book_, buy_book_, trades_, out);
    } else {
      o = Order{-1, 0, 0};
      Order& named = order(static_cast<size_t>(step.a));
      if (cancel_by_ == CancelBy::kWholeBook) {
        cancel_in_book(named, buy_book_, sell_book_);
      } else {
        cancel_in_side(named, buy_book_);
        cancel_in_side(named, sell_book_);
      }
    }
  }

  CancelBy cancel_by_;

  // Three-slot index nodes, so that a handful of levels splits and merges
  // them.
  NodePool pool_;
  BuySide buy_book_{&pool_, LevelShape{3, 3}};
  SellSide sell_book_{&pool_, LevelShape{3, 3}};
  TradeWriter trades_;
  std::deque<Order> slots_;  // never moves its elements
  std::vector<bool> is_buy_;
};

const Scenario kScenarios[] = {
    {"empty opposite side: rests whole", {{'B', 5, 100}}, {"QUOTE 5 100 - 0 99999\n"}},
    {"buy at the best ask trades",
     {{'S', 4, 101}, {'B', 4, 101}},
     {"TRADE 4 101\n", "QUOTE 0 0 - 0 99999\n"}},
    {"buy one below the best ask rests", {{'S', 4, 101}, {'B', 4, 100}}, {"QUOTE 4 100 - 4 101\n"}},
    {"sell at the best bid trades",
     {{'B', 4, 100}, {'S', 3, 100}},
     {"TRADE 3 100\n", "QUOTE 1 100 - 0 99999\n"}},
    {"sell one above the best bid rests",
     {{'B', 4, 100}, {'S', 3, 101}},
     {"QUOTE 4 100 - 3 101\n"}},
    {"equal quantity: one trade, the level goes, nothing rests",
     {{'S', 4, 101}, {'S', 2, 102}, {'B', 4, 105}},
     {"TRADE 4 101\n", "QUOTE 0 0 - 2 102\n"}},
    {"a sweep fills levels best first, orders oldest first, then rests at its limit",
     {{'S', 2, 103}, {'S', 4, 101}, {'S', 3, 101}, {'S', 5, 104}, {'B', 20, 103}},
     {"TRADE 4 101\n", "TRADE 3 101\n", "TRADE 2 103\n", "QUOTE 11 103 - 5 104\n"}},
    {"a sell sweep fills the highest bid first",
     {{'B', 2, 98}, {'B', 4, 100}, {'S', 10, 97}},
     {"TRADE 4 100\n", "TRADE 2 98\n", "QUOTE 0 0 - 4 97\n"}},
    {"the earlier order at a price fills first, even when smaller",
     {{'B', 1, 100}, {'B', 9, 100}, {'S', 1, 100}},
     {"TRADE 1 100\n", "QUOTE 9 100 - 0 99999\n"}},
    {"3 and 4 make a level of 7; a fill of 2 leaves 5",
     {{'S', 3, 50}, {'S', 4, 50}, {'B', 2, 50}},
     {"TRADE 2 50\n", "QUOTE 0 0 - 5 50\n"}},
    {"a partly filled order keeps its place at the front",
     {{'S', 3, 50}, {'S', 4, 50}, {'B', 2, 50}, {'B', 2, 50}},
     {"TRADE 1 50\n", "TRADE 1 50\n", "QUOTE 0 0 - 3 50\n"}},
    {"zero and negative quantities neither trade nor rest",
     {{'S', 3, 50}, {'B', 0, 60}, {'B', -5, 60}, {'S', -1, 10}},
     {"QUOTE 0 0 - 3 50\n"}},
    {"the trade quantity is the fill, not the incoming quantity",
     {{'S', 2, 10}, {'B', 7, 10}},
     {"TRADE 2 10\n", "QUOTE 5 10 - 0 99999\n"}},
    {"negative prices order like any others",
     {{'S', 1, -5}, {'S', 1, -9}, {'B', 2, -5}},
     {"TRADE 1 -9\n", "TRADE 1 -5\n", "QUOTE 0 0 - 0 99999\n"}},
    {"totals above the 32-bit range stay exact",
     {{'B', INT_MAX, 7}, {'B', INT_MAX, 7}},
     {"QUOTE 4294967294 7 - 0 99999\n"}},
    {"cancel of a resting order removes its full quantity",
     {{'B', 3, 100}, {'B', 4, 100}, {'C', 1}},
     {"QUOTE 4 100 - 0 99999\n"}},
    {"cancel of the only order at the best price shows the next price",
     {{'S', 3, 101}, {'S', 4, 102}, {'C', 1}},
     {"QUOTE 0 0 - 4 102\n"}},
    {"cancel of the last order shows the side's defaults",
     {{'B', 3, 100}, {'C', 1}},
     {"QUOTE 0 0 - 0 99999\n"}},
    {"cancel of a resting order partly filled removes only what is left",
     {{'S', 5, 101}, {'B', 2, 101}, {'C', 1}},
     {"QUOTE 0 0 - 0 99999\n"}},
    {"cancel of an incoming order that rested after a partial fill",
     {{'S', 2, 101}, {'B', 5, 101}, {'B', 1, 100}, {'C', 2}},
     {"QUOTE 1 100 - 0 99999\n"}},
    {"cancel of a filled order changes nothing",
     {{'S', 2, 101}, {'B', 2, 101}, {'S', 3, 105}, {'C', 1}},
     {"QUOTE 0 0 - 3 105\n"}},
    {"a second cancel changes nothing",
     {{'B', 3, 100}, {'B', 4, 100}, {'C', 1}, {'C', 1}},
     {"QUOTE 4 100 - 0 99999\n"}},
    {"cancel in the middle keeps the time order of the others",
     {{'S', 1, 50}, {'S', 2, 50}, {'S', 3, 50}, {'C', 2}, {'B', 2, 50}},
     {"TRADE 1 50\n", "TRADE 1 50\n", "QUOTE 0 0 - 2 50\n"}},
    // A negative quantity never rested; cancelling it must not subtract it
    // from the total of the order that does rest at its price.
    {"cancel of a never-rested negative order changes nothing",
     {{'B', 5, 100}, {'B', -3, 100}, {'C', 2}},
     {"QUOTE 5 100 - 0 99999\n"}},
    // 100, 164 and -28 fall in one slot of a side's cache of recent levels.
    {"prices that share a cache slot keep their own levels",
     {{'B', 5, 100}, {'B', 3, 164}, {'B', 2, 100}, {'B', 1, -28}, {'S', 11, -28}},
     {"TRADE 3 164\n", "TRADE 5 100\n", "TRADE 2 100\n", "TRADE 1 -28\n", "QUOTE 0 0 - 0 99999\n"}},
    {"a cancel finds its level past another price in the same cache slot",
     {{'S', 4, 100}, {'S', 6, 164}, {'B', 1, 50}, {'C', 2}, {'C', 1}, {'S', 2, 164}},
     {"QUOTE 1 50 - 2 164\n"}},
    {"cancel of the best bid with asks above it",
     {{'B', 3, 100}, {'B', 1, 99}, {'S', 2, 101}, {'C', 1}},
     {"QUOTE 1 99 - 2 101\n"}},
    {"cancel of a bid below the best bid",
     {{'B', 3, 100}, {'B', 4, 99}, {'S', 2, 105}, {'C', 2}},
     {"QUOTE 3 100 - 2 105\n"}},
    {"cancel of an ask one above the best bid",
     {{'B', 3, 100}, {'S', 2, 101}, {'S', 5, 103}, {'C', 2}},
     {"QUOTE 3 100 - 5 103\n"}},
    {"cancel of an ask behind the best ask",
     {{'S', 2, 101}, {'S', 5, 103}, {'B', 1, 90}, {'C', 2}},
     {"QUOTE 1 90 - 2 101\n"}},
    {"a level that went and came back at a price is a new level",
     {{'B', 5, 100}, {'S', 5, 100}, {'B', 2, 100}, {'C', 3}, {'B', 4, 100}, {'S', 1, 100}},
     {"TRADE 1 100\n", "QUOTE 3 100 - 0 99999\n"}},
};

TEST(OrderBookTest, Scenarios) {
  for (const CancelBy cancel_by : kCancelForms) {
    SCOPED_TRACE(cancel_by == CancelBy::kWholeBook ? "cancel_in_book" : "cancel_in_side");
    for (const Scenario& s : kScenarios) {
      SCOPED_TRACE(s.name);
      Book book(cancel_by);
      EXPECT_EQ(book.run(s.steps), s.last_lines);
    }
  }
}

TEST(OrderBookTest, FillsChangeTheSlotsInPlace) {
  Book book;
  book.run({{'S', 5, 101}, {'S', 3, 101}, {'B', 6, 102}});
  EXPECT_EQ(book.order(1).quantity, 0);
  EXPECT_EQ(book.order(2).quantity, 2);
  EXPECT_EQ(book.order(3).quantity, 0);
  book.run({{'C', 2}});
  EXPECT_EQ(book.order(2).quantity, 0);
  EXPECT_EQ(book.order(2).price, 101);
}

TEST(OrderBookTest, NonPositiveQuantitiesKeepTheirSlot) {
  Book book;
  book.run({{'B', -4, 100}, {'C', 1}});
  EXPECT_EQ(book.order(1).quantity, -4);
}

// Writes down what the book tells it, as "keep <id>" and "release <id>".
struct RecordingSlots {
  void keep(Order& order) { told.push_back("keep " + std::to_string(order.id)); }
  void release(Order& order) { told.push_back("release " + std::to_string(order.id)); }
  std::vector<std::string> told;
};

// The owner of the slots hears of every order that starts resting and of
// every one that stops, once each, and of nothing else: an order filled on
// arrival or of a quantity that is not positive, a cancel of an order that
// no longer rests, and the cancel's call for the other side say nothing.
TEST(OrderBookTest, TheSlotOwnerIsToldOfEachRestAndEachEnd) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> told;
  } cases[] = {
      {"an order that rests", {{'B', 5, 100}}, {"keep 0"}},
      {"not positive: neither kept nor released", {{'B', 0, 100}, {'S', -2, 90}, {'C', 2}}, {}},
      {"filled on arrival: only the resting order it filled goes",
       {{'S', 4, 101}, {'B', 4, 101}},
       {"keep 0", "release 0"}},
      {"a sweep releases each order it fills, oldest first, then keeps what is left",
       {{'S', 2, 101}, {'S', 3, 101}, {'S', 1, 102}, {'B', 9, 102}},
       {"keep 0", "keep 1", "keep 2", "release 0", "release 1", "release 2", "keep 3"}},
      {"a resting order partly filled stays kept", {{'S', 5, 101}, {'B', 2, 101}}, {"keep 0"}},
      {"a cancel releases once, on the order's own side",
       {{'S', 5, 101}, {'C', 1}, {'C', 1}},
       {"keep 0", "release 0"}},
      {"a cancel of a filled order releases nothing more",
       {{'B', 3, 100}, {'S', 3, 100}, {'C', 1}},
       {"keep 0", "release 0"}},
  };
  for (const CancelBy cancel_by : kCancelForms) {
    SCOPED_TRACE(cancel_by == CancelBy::kWholeBook ? "cancel_in_book" : "cancel_in_side");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      NodePool pool;
      BuySide buy{&pool};
      SellSide sell{&pool};
      TradeWriter trades;
      MemorySink out;
      RecordingSlots slots;
      std::deque<Order> orders;
      for (const Step& step : c.steps) {
        orders.push_back(Order{static_cast<int32_t>(orders.size()), step.a, step.b});
        Order& o = orders.back();
        if (step.kind == 'B') {
          process_buy(o, buy, sell, trades, out, slots);
        } else if (step.kind == 'S') {
          process_sell(o, sell, buy, trades, out, slots);
        } else if (Order& named = orders[static_cast<size_t>(step.a - 1)];
                   cancel_by == CancelBy::kWholeBook) {
          cancel_in_book(named, buy, sell, slots);
        } else {
          cancel_in_side(named, buy, slots);
          cancel_in_side(named, sell, slots);
        }
      }
      EXPECT_EQ(slots.told, c.told);
    }
  }
}

// Both sides share one record of whether a best level changed, as the
// message loop has them: after the steps before the last, the record is
// cleared, and the last step sets it exactly when it changes either best
// level's price or total.
TEST(OrderBookTest, ASharedRecordOfBestChangesIsSetByEitherSide) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool changed;
  } cases[] = {
      {"a first bid", {{'B', 5, 100}}, true},
      {"a bid behind the best", {{'B', 5, 100}, {'B', 2, 99}}, false},
      {"an ask behind the best", {{'S', 5, 100}, {'S', 2, 101}}, false},
      {"a bid at the best level", {{'B', 5, 100}, {'B', 2, 100}}, true},
      {"a better ask", {{'S', 5, 100}, {'S', 2, 99}}, true},
      {"a bid that fills part of the best ask", {{'S', 5, 100}, {'B', 2, 100}}, true},
      {"a bid that crosses no ask and rests behind the best bid",
       {{'B', 5, 98}, {'S', 5, 100}, {'B', 2, 97}},
       false},
      {"a bid that sweeps two asks", {{'S', 1, 100}, {'S', 1, 101}, {'B', 2, 101}}, true},
      {"an ask that crosses nothing", {{'B', 5, 100}, {'S', 2, 101}}, true},
      {"a cancel behind the best bid", {{'B', 5, 100}, {'B', 2, 99}, {'C', 2}}, false},
      {"a cancel of the best ask", {{'S', 5, 100}, {'S', 2, 101}, {'C', 1}}, true},
      {"a cancel of an ask behind the best", {{'S', 5, 100}, {'S', 2, 101}, {'C', 2}}, false},
      {"a quantity that is not positive", {{'B', 5, 100}, {'S', 0, 100}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NodePool pool;
    BuySide buy{&pool};
    SellSide sell{&pool};
    bool changed = false;
    buy.share_best_changed(&changed);
    sell.share_best_changed(&changed);
    ASSERT_TRUE(changed);
    TradeWriter trades;
    MemorySink out;
    std::deque<Order> orders;
    for (const Step& step : c.steps) {
      buy.best_seen();
      ASSERT_FALSE(sell.best_changed());
      orders.push_back(Order{static_cast<int32_t>(orders.size()), step.a, step.b});
      Order& o = orders.back();
      if (step.kind == 'B') {
        process_buy(o, buy, sell, trades, out);
      } else if (step.kind == 'S') {
        process_sell(o, sell, buy, trades, out);
      } else {
        Order& named = orders[static_cast<size_t>(step.a - 1)];
        cancel_in_side(named, buy);
        cancel_in_side(named, sell);
      }
    }
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(buy.best_changed(), c.changed);
    EXPECT_EQ(sell.best_changed(), c.changed);
  }
}

TEST(OrderBookTest, BestLevelOfEachSide) {
  NodePool pool;
  BuySide buy{&pool};
  SellSide sell{&pool};
  EXPECT_FALSE(best_level(buy).present);
  Order a{0, 3, 10}, b{1, 4, 12}, c{2, 6, 20}, d{3, 1, 15};
  MemorySink out;
  TradeWriter trades;
  process_buy(a, buy, sell, trades, out);
  process_buy(b, buy, sell, trades, out);
  process_sell(c, sell, buy, trades, out);
  process_sell(d, sell, buy, trades, out);
  const BestLevel bid = best_level(buy);
  const BestLevel ask = best_level(sell);
  EXPECT_TRUE(bid.present);
  EXPECT_EQ(bid.total, 4);
  EXPECT_EQ(bid.price, 12);
  EXPECT_TRUE(ask.present);
  EXPECT_EQ(ask.total, 1);
  EXPECT_EQ(ask.price, 15);
  EXPECT_TRUE(out.lines.empty());
}

// Two sides with three-slot index nodes, so that a few hundred levels
// split and merge them, the slots of their orders (a deque, which never
// moves its elements) and each order's side, for the audit.
struct TinySides {
  // Hands a new order to the book, which rests what is left of it.
  Order& place(bool buy_order, int32_t quantity, int32_t price) {
    slots.push_back(Order{static_cast<int32_t>(slots.size()), quantity, price});
    is_buy.push_back(buy_order);
    if (buy_order) {
      process_buy(slots.back(), buy, sell, trades, out);
    } else {
      process_sell(slots.back(), sell, buy, trades, out);
    }
    return slots.back();
  }
  std::string audit() const {
    return book_fault(buy, sell, [&](int32_t id) { return is_buy[static_cast<size_t>(id)]; });
  }

  NodePool pool;
  BuySide buy{&pool, LevelShape{3, 3}};
  SellSide sell{&pool, LevelShape{3, 3}};
  TradeWriter trades;
  MemorySink out;
  std::deque<Order> slots;
  std::vector<bool> is_buy;
};

// Levels stay where they were made while the index around them splits and
// merges: the level found at a price is the one made there, with its own
// orders, until its last order goes. A sweep of every bid then takes them
// best first.
TEST(OrderBookTest, LevelsStayInPlaceWhileTheIndexChanges) {
  TinySides sides;
  BuySide& buy = sides.buy;
  MemorySink& out = sides.out;

  // Bids at 200 prices in a scattered order, each level's address noted.
  std::vector<std::pair<int32_t, const PriceLevel*>> made;
  std::vector<Order*> first_at(200);  // by price - 1000
  for (int32_t i = 0; i < 200; ++i) {
    const int32_t price = 1000 + i * 37 % 200;
    first_at[static_cast<size_t>(price - 1000)] = &sides.place(true, 1 + i % 5, price);
    made.emplace_back(price, buy.find_level(price));
    ASSERT_NE(made.back().second, nullptr);
  }
  ASSERT_EQ(sides.audit(), "");
  // Cancel every third price's order and add a second order at the others.
  for (const auto& [price, level] : made) {
    if (price % 3 == 0) {
      cancel_in_side(*first_at[static_cast<size_t>(price - 1000)], buy);
    } else {
      sides.place(true, 2, price);
    }
    ASSERT_EQ(sides.audit(), "") << "at price " << price;
  }
  for (const auto& [price, level] : made) {
    if (price % 3 == 0) {
      EXPECT_EQ(buy.find_level(price), nullptr) << price;
    } else {
      ASSERT_EQ(buy.find_level(price), level) << price;
      EXPECT_EQ(level->price, price);
      EXPECT_EQ(level->orders.head, first_at[static_cast<size_t>(price - 1000)]);
      EXPECT_EQ(level->total, first_at[static_cast<size_t>(price - 1000)]->quantity + 2);
    }
  }
  EXPECT_EQ(best_level(buy).price, 1199);
  EXPECT_EQ(best_level(buy).total, first_at[199]->quantity + 2);
  out.lines.clear();
  sides.place(false, 1000000, 1000);
  ASSERT_EQ(sides.audit(), "");
  EXPECT_TRUE(buy.empty());
  EXPECT_FALSE(best_level(buy).present);
  // Two fills at each of the 134 prices left, highest first.
  ASSERT_EQ(out.lines.size(), 2u * 134);
  int32_t last = INT32_MAX;
  for (size_t i = 0; i < out.lines.size(); i += 2) {
    const std::string& line = out.lines[i];
    const int32_t price = std::stoi(line.substr(line.rfind(' ') + 1));
    EXPECT_LT(price, last) << line;
    EXPECT_NE(price % 3, 0) << line;
    EXPECT_EQ(out.lines[i + 1].substr(out.lines[i + 1].rfind(' ')), line.substr(line.rfind(' ')));
    last = price;
  }
}

}  // namespace

// The tests' hands inside a side, to break what its private members keep:
// the index, the best-level pointer and the cache of recent levels.
struct BookSideTestPeer {
  template <typename Compare>
  static auto& index(BookSide<Compare>& side) {
    return side.levels_;
  }
  template <typename Compare>
  static PriceLevel*& best(BookSide<Compare>& side) {
    return side.best_;
  }
  template <typename Compare>
  static LevelCache& cache(BookSide<Compare>& side) {
    return side.recent_;
  }
};

// The audit against a book whose slots are an order table's, each case
// breaking one thing that a fault in the book or the table could break.
class AuditedBook {
 public:
  AuditedBook() {
    // Three bids at 100 (ids 0, 1, 2), one at 99 (id 3), an ask at 105 (id 4).
    for (const auto& [quantity, price] : {std::pair{3, 100}, {4, 100}, {5, 100}, {6, 99}}) {
      place(true, quantity, price);
    }
    place(false, 7, 105);
  }

  // Ids 4 and 5 are SELL messages', the rest BUY messages'.
  std::string fault() const {
    return book_and_table_fault(
        *audited_buy, *audited_sell, [](int32_t id) { return id != 4 && id != 5; }, *audited);
  }

  Order& order(int32_t id) { return *table.find(id); }
  PriceLevel& level(int32_t price) { return *buy.find_level(price); }

  void place(bool is_buy, int32_t quantity, int32_t price) {
    Order& o = table.put(next_id_++, quantity, price);
    MemorySink out;
    TradeWriter trades;
    if (is_buy) {
      process_buy(o, buy, sell, trades, out, table);
    } else {
      process_sell(o, sell, buy, trades, out, table);
    }
  }

  // Rests the next order on `side` at `price` without matching it, as a
  // rest that skipped the match would.
  template <typename Compare>
  void rest_unmatched(BookSide<Compare>& side, int32_t quantity, int32_t price) {
    Order& o = table.put(next_id_++, quantity, price);
    side.rest(o);
    table.keep(o);
  }

  NodePool pool;
  OrderTable table{/*seed=*/1, OrderTable::Shape::small(1, 1)};
  BuySide buy{&pool};
  SellSide sell{&pool};
  // The table and the sides the audit is told of.
  const OrderTable* audited = &table;
  const BuySide* audited_buy = &buy;
  const SellSide* audited_sell = &sell;

 private:
  int32_t next_id_ = 0;
};

// Rests on two sides with tiny nodes, each walked for one or two orders
// ahead as the message loop walks, among cancels, walked for as they come,
// that merge and share the index's nodes: the book's audit, the index's
// hints among it, must hold after every order, and each side's totals be
// those of a map.
TEST(OrderBookTest, RestsWalkedAheadLeaveTheLevelsAMapHolds) {
  TinySides sides;
  BuySide& buy = sides.buy;
  SellSide& sell = sides.sell;
  std::vector<Order*> resting;
  std::map<int32_t, int64_t> bids;  // price to total
  std::map<int32_t, int64_t> asks;
  std::mt19937 random(7);
  // The orders to come: bids below 2000, asks from it on, so none crosses.
  std::deque<std::pair<bool, int32_t>> ahead;
  const auto walk = [&](bool buy_order, int32_t price) {
    if (buy_order) {
      buy.prefetch_rest_path(price, sell, 0);
      buy.prefetch_rest(price, sell, 0);
    } else {
      sell.prefetch_rest_path(price, buy, 0);
      sell.prefetch_rest(price, buy, 0);
    }
  };
  for (int step = 0; step < 6000; ++step) {
    const size_t lead = 1 + random() % 2;
    while (ahead.size() < lead + 1) {
      const bool buy_order = random() % 2 == 0;
      const auto offset = static_cast<int32_t>(random() % 600);
      ahead.emplace_back(buy_order, buy_order ? 1999 - offset : 2000 + offset);
      walk(ahead.back().first, ahead.back().second);
    }
    if (!resting.empty() && random() % 100 < (resting.size() < 300 ? 30u : 55u)) {
      const size_t pick = random() % resting.size();
      Order& order = *resting[pick];
      prefetch_cancel<false>(order, buy, sell, 0);
      prefetch_cancel<true>(order, buy, sell, 0);
      resting[pick] = resting.back();
      resting.pop_back();
      const bool buy_order = sides.is_buy[static_cast<size_t>(order.id)];
      auto& totals = buy_order ? bids : asks;
      if ((totals[order.price] -= order.quantity) == 0) totals.erase(order.price);
      if (buy_order) {
        cancel_in_side(order, buy);
      } else {
        cancel_in_side(order, sell);
      }
    } else {
      const auto [buy_order, price] = ahead.front();
      ahead.pop_front();
      const auto quantity = static_cast<int32_t>(1 + random() % 9);
      resting.push_back(&sides.place(buy_order, quantity, price));
      (buy_order ? bids : asks)[price] += quantity;
    }
    ASSERT_EQ(sides.audit(), "") << "at step " << step;
    std::map<int32_t, int64_t> bid_levels;
    buy.for_each_level(
        [&](int32_t price, const PriceLevel& level) { bid_levels[price] = level.total; });
    std::map<int32_t, int64_t> ask_levels;
    sell.for_each_level(
        [&](int32_t price, const PriceLevel& level) { ask_levels[price] = level.total; });
    ASSERT_EQ(bid_levels, bids) << "at step " << step;
    ASSERT_EQ(ask_levels, asks) << "at step " << step;
  }
  EXPECT_TRUE(sides.out.lines.empty()) << "an order traded";
}

TEST(OrderBookTest, TheAuditFindsWhatABrokenBookOrTableWouldShow) {
  const struct {
    const char* name;
    void (*breaks)(AuditedBook&);
    const char* fault;
  } cases[] = {
      {"a queue's back link skips an order", [](AuditedBook& b) { b.order(2).prev = &b.order(0); },
       "buy level 100 order 2 links back to another order"},
      {"a queue's tail is not its last order",
       [](AuditedBook& b) { b.level(100).orders.tail = &b.order(1); },
       "buy level 100 has a tail that is not its last order"},
      {"a queue out of arrival order",
       [](AuditedBook& b) {
         Order& first = b.order(0);
         Order& second = b.order(1);
         PriceLevel& level = b.level(100);
         level.orders.head = &second;
         second.prev = nullptr;
         second.next = &first;
         first.prev = &second;
         first.next = &b.order(2);
         b.order(2).prev = &first;
       },
       "buy level 100 order 0 follows order 1"},
      {"a finished order left in its level",
       [](AuditedBook& b) {
         b.level(99).total -= 6;
         b.order(3).quantity = 0;
       },
       "buy level 99 order 3 has quantity 0"},
      {"a level's total off by one", [](AuditedBook& b) { b.level(99).total += 1; },
       "buy level 99 total 7 but orders sum to 6"},
      {"a level that thinks it is at another price", [](AuditedBook& b) { b.level(99).price = 98; },
       "buy level 99 is filed as price 98"},
      {"an order filed in the table that rests nowhere",
       [](AuditedBook& b) { b.table.keep(b.table.put(5, 1, 50)); },
       "order table files 6 orders but 5 rest"},
      {"a slot that is not the table's for its id",
       [](AuditedBook& b) {
         static Order stranger;
         stranger = Order{1, 4, 100, 0, &b.order(0), &b.order(2), nullptr, &b.level(100)};
         b.order(0).next = &stranger;
         b.order(2).prev = &stranger;
       },
       "buy level 100 order 1 is not the table's slot for its id"},
      {"a level whose queue is empty",
       [](AuditedBook& b) {
         b.level(99).orders = OrderQueue{};
         b.level(99).total = 0;
       },
       "buy level 99 is empty"},
      {"a head that links back to an order", [](AuditedBook& b) { b.order(0).prev = &b.order(3); },
       "buy level 100 has an order before its head"},
      {"an order at another price than its level", [](AuditedBook& b) { b.order(1).price = 101; },
       "buy level 100 order 1 has price 101"},
      {"a SELL message's order resting with the bids",
       [](AuditedBook& b) { b.place(/*is_buy=*/true, 2, 98); },
       "buy level 98 order 5 is on the wrong side"},
      {"an order that names another level than the one whose queue holds it",
       [](AuditedBook& b) { b.order(1).level = &b.level(99); },
       "buy level 100 order 1 names another level as its own"},
      {"a lag in another level's queue",
       [](AuditedBook& b) { b.level(100).orders.tail->ahead = &b.order(3); },
       "buy level 100 points ahead from an order not in its queue"},
      {"a lag at a finished slot",
       [](AuditedBook& b) {
         static Order finished;
         finished = Order{9, 0, 100};
         b.level(100).orders.tail->ahead = &finished;
       },
       "buy level 100 points ahead from an order not in its queue"},
      {"a sell level's total off by one",
       [](AuditedBook& b) { b.sell.find_level(105)->total += 1; },
       "sell level 105 total 8 but orders sum to 7"},
      {"the audit told of another table than the one the book's orders are filed in",
       [](AuditedBook& b) {
         static OrderTable other(/*seed=*/2);
         b.audited = &other;
       },
       "buy level 100 order 0 is not the table's slot for its id"},
      {"the audit told of other sides than those whose orders the table files",
       [](AuditedBook& b) {
         static NodePool other_pool;
         static BuySide other_buy(&other_pool);
         static SellSide other_sell(&other_pool);
         b.audited_buy = &other_buy;
         b.audited_sell = &other_sell;
       },
       "order table files 5 orders but 0 rest"},
      {"an index that counts a level too many",
       [](AuditedBook& b) { ++LevelTreeTestPeer::size(BookSideTestPeer::index(b.buy)); },
       "buy index: size is off"},
      {"a best level that is the second",
       [](AuditedBook& b) { BookSideTestPeer::best(b.buy) = &b.level(99); },
       "buy best level is not the first level"},
      {"no best level on a side that has one",
       [](AuditedBook& b) { BookSideTestPeer::best(b.sell) = nullptr; },
       "sell best level is not the first level"},
      {"a cache that files a level under another level's price",
       [](AuditedBook& b) { BookSideTestPeer::cache(b.buy).remember(100, &b.level(99)); },
       "buy cache holds price 100 but not its level"},
      {"a cache that remembers a price with no level",
       [](AuditedBook& b) { BookSideTestPeer::cache(b.buy).remember(98, &b.level(99)); },
       "buy cache holds price 98 but not its level"},
      {"an ask at the best bid", [](AuditedBook& b) { b.rest_unmatched(b.sell, 2, 100); },
       "book crossed: bid 100 ask 100"},
      {"an ask below the best bid", [](AuditedBook& b) { b.rest_unmatched(b.sell, 2, 99); },
       "book crossed: bid 100 ask 99"},
      {"a slot that carries another slot's number", [](AuditedBook& b) { b.order(1).slot = 9; },
       "order table: slot 1 carries number 9"},
      {"a finished order left in the table",
       [](AuditedBook& b) {
         b.table.keep(b.table.put(5, 1, 50));
         b.table.find(5)->quantity = 0;
       },
       "order table files order 5 of quantity 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuditedBook book;
    ASSERT_EQ(book.fault(), "");
    c.breaks(book);
    EXPECT_EQ(book.fault(), c.fault);
  }
}
