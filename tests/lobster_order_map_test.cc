// The converter's map of orders: against a plain map over long random runs
// of placements, lookups and ends, with the ring of ended orders small
// enough to turn over many times, and ids whose homes collide.
#include "order_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <utility>

namespace {

using lobster::OrderId;

struct Key {
  uint64_t magnitude;
  bool negative;
  bool operator<(const Key& other) const {
    return std::pair(magnitude, negative) < std::pair(other.magnitude, other.negative);
  }
};

void run_against_a_model(uint64_t seed, size_t kept, uint64_t id_range) {
  lobster::OrderMap map = lobster::make_order_map(seed, kept);
  std::map<Key, lobster::Order> model;  // what the map must hold
  std::deque<Key> ended;                // in the order they ended
  std::mt19937_64 random(seed);
  uint32_t message = 0;
  for (int step = 0; step < 200000; ++step) {
    const Key key{random() % id_range, random() % 4 == 0};
    const OrderId id{key.magnitude, key.negative && key.magnitude != 0};
    const Key normal{id.magnitude, id.negative};
    lobster::Order* found = lobster::find_order(map, id);
    const auto it = model.find(normal);
    ASSERT_EQ(found != nullptr, it != model.end()) << step;
    if (found == nullptr) {
      lobster::Order order;
      order.line = static_cast<uint64_t>(step);
      order.message = ++message;
      order.remaining = 1 + static_cast<uint32_t>(random() % 100);
      order.ticks = static_cast<uint32_t>(random());
      order.buy = random() % 2 == 0;
      lobster::Order* placed = lobster::insert_order(map, id, order);
      EXPECT_EQ(placed->message, order.message);
      model[normal] = *placed;
      continue;
    }
    EXPECT_EQ(found->message, it->second.message);
    EXPECT_EQ(found->remaining, it->second.remaining);
    EXPECT_EQ(found->ticks, it->second.ticks);
    EXPECT_EQ(found->line, it->second.line);
    EXPECT_EQ(found->buy, it->second.buy);
    if (found->remaining == 0) continue;
    if (random() % 2 == 0) {
      found->remaining -= 1;
      it->second.remaining -= 1;
      if (found->remaining > 0) continue;
    }
    lobster::end_order(map, id);
    it->second.remaining = 0;
    ended.push_back(normal);
    if (ended.size() > kept) {
      model.erase(ended.front());
      ended.pop_front();
    }
  }
  EXPECT_EQ(map.used, model.size());
}

TEST(OrderMapTest, MatchesAPlainMapWhileEndedOrdersComeAndGo) {
  run_against_a_model(1, 16, 64);      // few ids: every one placed, ended, forgotten often
  run_against_a_model(2, 0, 64);       // an ended order is forgotten at once
  run_against_a_model(3, 1000, 5000);  // tables that grow
  run_against_a_model(4, 65536, 1 << 20);
}

TEST(OrderMapTest, TheTableFollowsWhatIsKeptNotHowManyPassedThrough) {
  lobster::OrderMap map = lobster::make_order_map(7, 100);
  lobster::Order order;
  for (uint32_t i = 1; i <= 1000000; ++i) {
    order.message = i;
    order.remaining = 1;
    lobster::insert_order(map, OrderId{i, false}, order);
    lobster::end_order(map, OrderId{i, false});
  }
  EXPECT_EQ(map.used, 100u);
  EXPECT_LE(map.mask + 1, 1024u);
  EXPECT_EQ(lobster::find_order(map, OrderId{1, false}), nullptr);
  ASSERT_NE(lobster::find_order(map, OrderId{1000000, false}), nullptr);
  EXPECT_EQ(lobster::find_order(map, OrderId{1000000, true}), nullptr);
}

}  // namespace
