#include "order_table.h"

#include <gtest/gtest.h>

namespace {

// Chunks of four slots, so that a few messages fill several.
constexpr int kBits = 2;

TEST(OrderTableTest, AChunkIsFreedOnceNoneOfItsOrdersRests) {
  OrderTable table(kBits);
  // Chunk 0: one order that rests, one that never did, one finished.
  Order& resting = table.put(0, Order{0, 5, 10});
  table.put(1, Order{1, -3, 10});
  table.put(2, Order{2, 4, 11}).quantity = 0;
  // Chunk 1: only finished orders; chunk 2 is never written.
  table.put(4, Order{4, 1, 12}).quantity = 0;
  table.put(7, Order{7, 1, 12}).quantity = 0;
  table.put(12, Order{12, 1, 13});
  table.put(16, Order{16, 1, 13});     // chunk 4; chunks 0, 1 and 3 are past
  EXPECT_EQ(table.chunks_held(), 3u);  // chunk 1 went, chunks 0, 3 and 4 stay
  EXPECT_EQ(table.find(0), &resting);
  EXPECT_EQ(table.find(1)->quantity, -3);
  EXPECT_EQ(table.find(2)->quantity, 0);
  EXPECT_EQ(table.find(3), nullptr);  // never written
  EXPECT_EQ(table.find(4), nullptr);  // freed
  EXPECT_EQ(table.find(8), nullptr);  // never allocated
  EXPECT_EQ(table.find(12)->price, 13);

  // The oldest order finishes: its chunk goes when next looked at.
  resting.quantity = 0;
  table.find(12)->quantity = 0;
  table.put(20, Order{20, 1, 14});
  EXPECT_EQ(table.chunks_held(), 2u);  // chunks 4 and 5
  EXPECT_EQ(table.find(0), nullptr);
  EXPECT_EQ(table.find(12), nullptr);
  EXPECT_EQ(table.find(16)->price, 13);
  EXPECT_EQ(table.find(20)->price, 14);
  EXPECT_EQ(table.find(-1), nullptr);
  EXPECT_EQ(table.find(1 << 30), nullptr);
}

TEST(OrderTableTest, HeldChunksFollowTheLiveOrdersNotTheMessages) {
  OrderTable table(kBits);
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
  }
  // A chunk per resting order, and a few waiting to be looked at; without
  // freeing it would be 100,000.
  EXPECT_GE(table.chunks_held(), resting);
  EXPECT_LT(table.chunks_held(), 2 * resting);
  for (int32_t i = 0; i < 400000; i += 1000) ASSERT_NE(table.find(i), nullptr) << i;
}

}  // namespace
