#include "order_table.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Chunks of four slots, so that a few messages fill several.
constexpr int kBits = 2;

// tidy() for a table whose orders no book refers to: records the moves.
struct Moves {
  void operator()(const Order& from, Order& to) { moves.emplace_back(&from, &to); }
  std::vector<std::pair<const Order*, Order*>> moves;
};

TEST(OrderTableTest, AChunkIsFreedOnceNoneOfItsOrdersRests) {
  OrderTable table(kBits);
  Moves moves;
  // Chunk 0: two orders that rest (too many to be moved), one that never
  // did, one finished.
  Order& resting = table.put(0, Order{0, 5, 10});
  table.put(1, Order{1, -3, 10});
  table.put(2, Order{2, 4, 11}).quantity = 0;
  Order& also_resting = table.put(3, Order{3, 2, 10});
  // Chunk 1: only finished orders; chunk 2 is never written.
  table.put(4, Order{4, 1, 12}).quantity = 0;
  table.put(7, Order{7, 1, 12}).quantity = 0;
  table.put(12, Order{12, 1, 13});
  table.put(16, Order{16, 1, 13});  // chunk 4; chunks 0, 1 and 3 are past
  EXPECT_TRUE(table.tidy_due());
  table.tidy(moves);
  EXPECT_FALSE(table.tidy_due());
  EXPECT_EQ(table.chunks_held(), 3u);  // chunk 1 went, chunks 0, 3 and 4 stay
  EXPECT_EQ(table.find(0), &resting);
  EXPECT_EQ(table.find(1)->quantity, -3);
  EXPECT_EQ(table.find(2)->quantity, 0);
  EXPECT_EQ(table.find(3), &also_resting);
  EXPECT_EQ(table.find(4), nullptr);  // freed
  EXPECT_EQ(table.find(5), nullptr);  // never written
  EXPECT_EQ(table.find(8), nullptr);  // never allocated
  EXPECT_EQ(table.find(12)->price, 13);

  // The oldest orders finish: their chunk goes when next looked at.
  resting.quantity = 0;
  also_resting.quantity = 0;
  table.find(12)->quantity = 0;
  table.find(16)->quantity = 2;
  table.put(17, Order{17, 3, 13});
  table.put(20, Order{20, 1, 14});
  table.tidy(moves);
  EXPECT_EQ(table.chunks_held(), 2u);  // chunks 4 and 5
  EXPECT_EQ(table.find(0), nullptr);
  EXPECT_EQ(table.find(12), nullptr);
  EXPECT_EQ(table.find(16)->price, 13);
  EXPECT_EQ(table.find(20)->price, 14);
  EXPECT_EQ(table.find(-1), nullptr);
  EXPECT_EQ(table.find(1 << 30), nullptr);
}

TEST(OrderTableTest, TheFewOrdersOfASparseChunkMoveIntoOneOfTheirSize) {
  OrderTable table(6);  // 64 slots
  Moves moves;
  for (int32_t i = 0; i < 64; ++i) {
    Order& order = table.put(i, Order{i, 1, 7});
    if (i != 5 && i != 40) order.quantity = 0;
  }
  Order* const old_5 = table.find(5);
  // Looked at often enough, chunk 0 is counted: two of 64 rest.
  for (int32_t i = 64; i < 64 * 20; i += 64) {
    table.put(i, Order{i, 1, 8}).quantity = 0;
    table.tidy(moves);
  }
  ASSERT_EQ(moves.moves.size(), 2u);
  EXPECT_EQ(moves.moves[0].first, old_5);
  Order* const new_5 = table.find(5);
  EXPECT_EQ(moves.moves[0].second, new_5);
  EXPECT_EQ(new_5->id, 5);
  EXPECT_EQ(new_5->quantity, 1);
  EXPECT_EQ(table.find(40)->id, 40);
  EXPECT_EQ(moves.moves[1].second, table.find(40));
  for (const int32_t gone : {0, 4, 6, 39, 41, 63}) EXPECT_EQ(table.find(gone), nullptr) << gone;
  // The moved orders finish: the compact chunk goes too.
  new_5->quantity = 0;
  table.find(40)->quantity = 0;
  const size_t before = table.chunks_held();
  table.put(64 * 20, Order{64 * 20, 1, 9});
  table.tidy(moves);
  EXPECT_LT(table.chunks_held(), before + 1);
  EXPECT_EQ(table.find(5), nullptr);
}

TEST(OrderTableTest, HeldSlotsFollowTheLiveOrdersNotTheMessages) {
  OrderTable table(kBits + 4);  // 64 slots
  Moves moves;
  // A long run in which every order finishes at once but one in every
  // thousand, which rests for good.
  size_t resting = 0;
  for (int32_t i = 0; i < 400000; ++i) {
    Order& order = table.put(i, Order{i, 1, 7});
    if (i % 1000 == 0) {
      ++resting;
    } else {
      order.quantity = 0;
    }
    if (table.tidy_due()) table.tidy(moves);
  }
  // Without freeing, 400,000 slots; with freeing alone, a chunk of 64 per
  // resting order; moved, a slot each.
  EXPECT_LT(table.slots_held(), 64 * resting);
  EXPECT_GT(moves.moves.size(), resting / 2);
  for (int32_t i = 0; i < 400000; i += 1000) {
    const Order* order = table.find(i);
    ASSERT_NE(order, nullptr) << i;
    EXPECT_EQ(order->id, i);
    EXPECT_EQ(order->quantity, 1);
  }
}

}  // namespace
