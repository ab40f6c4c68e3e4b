// The converter's map of orders: against a plain map over long random runs
// of placements, lookups and ends, with the ring of ended orders small
// enough to turn over many times, and ids whose homes collide.
#include "order_map.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// The map's promise, kept plainly: live orders by id, and the ended ones
// in two generations of `generation` each.
struct Model {
  std::map<Key, lobster::Order> live;
  std::map<Key, uint64_t> newer;  // ended: the line each was placed on
  std::map<Key, uint64_t> older;
  size_t generation;

  void end(const Key& key) {
    const uint64_t line = live.at(key).line;
    live.erase(key);
    if (generation == 0) return;
    if (newer.size() == generation) {
      older = std::move(newer);
      newer.clear();
    }
    newer[key] = line;
  }
  uint64_t ended_line(const Key& key) const {
    if (const auto it = newer.find(key); it != newer.end()) return it->second;
    if (const auto it = older.find(key); it != older.end()) return it->second;
    return 0;
  }
};

void run_against_a_model(uint64_t seed, size_t generation, uint64_t id_range) {
  lobster::OrderMap map = lobster::make_order_map(seed, generation);
  Model model{{}, {}, {}, generation};
  std::mt19937_64 random(seed);
  uint32_t message = 0;
  for (uint64_t step = 1; step <= 200000; ++step) {
    // Mostly ids near the newest, as LOBSTER's are; some anywhere.
    const uint64_t magnitude =
        random() % 8 == 0 ? random() % id_range : (step / 3 + random() % 16) % id_range;
    const bool negative = random() % 16 == 0 && magnitude != 0;
    const Key key{magnitude, negative};
    const OrderId id{magnitude, negative};
    const lobster::Lookup found = lobster::find_order(map, id);
    const auto it = model.live.find(key);
    ASSERT_EQ(found.live != nullptr, it != model.live.end()) << step;
    ASSERT_EQ(found.ended_line, found.live ? 0 : model.ended_line(key)) << step;
    if (found.ended_line != 0) continue;
    if (found.live == nullptr) {
      lobster::Order order;
      order.line = step;
      order.message = ++message;
      order.remaining = 1 + static_cast<uint32_t>(random() % 4);
      order.ticks = static_cast<uint32_t>(random());
      order.buy = random() % 2 == 0;
      const lobster::Order* placed = lobster::insert_order(map, id, order);
      EXPECT_EQ(placed->message, order.message);
      model.live[key] = *placed;
      continue;
    }
    lobster::Order& expected = it->second;
    EXPECT_EQ(found.live->message, expected.message);
    EXPECT_EQ(found.live->remaining, expected.remaining);
    EXPECT_EQ(found.live->ticks, expected.ticks);
    EXPECT_EQ(found.live->line, expected.line);
    EXPECT_EQ(found.live->buy, expected.buy);
    if (--found.live->remaining > 0) {
      --expected.remaining;
      continue;
    }
    lobster::end_order(map, id);
    model.end(key);
  }
  EXPECT_EQ(map.live_count, model.live.size());
  EXPECT_EQ(map.newer.count + map.older.count, model.newer.size() + model.older.size());
}

TEST(OrderMapTest, MatchesAPlainMapWhileEndedOrdersComeAndGo) {
  run_against_a_model(1, 8, 64);       // few ids: every one placed, ended, forgotten often
  run_against_a_model(2, 0, 64);       // an ended order is forgotten at once
  run_against_a_model(3, 1000, 5000);  // live tables that grow
  run_against_a_model(4, 32768, uint64_t{1} << 40);
}

TEST(OrderMapTest, TheTablesFollowWhatIsKeptNotHowManyPassedThrough) {
  lobster::OrderMap map = lobster::make_order_map(7, 100);
  lobster::Order order;
  for (uint32_t i = 1; i <= 1000000; ++i) {
    order.message = i;
    order.line = i;
    order.remaining = 1;
    lobster::insert_order(map, OrderId{i, false}, order);
    lobster::end_order(map, OrderId{i, false});
  }
  EXPECT_EQ(map.live_count, 0u);
  EXPECT_LE(map.live_mask + 1, 256u);
  EXPECT_EQ(map.newer.count + map.older.count, 200u);
  EXPECT_EQ(lobster::find_order(map, OrderId{999800, false}).ended_line, 0u);
  EXPECT_EQ(lobster::find_order(map, OrderId{999801, false}).ended_line, 999801u);
  EXPECT_EQ(lobster::find_order(map, OrderId{1000000, false}).ended_line, 1000000u);
  EXPECT_EQ(lobster::find_order(map, OrderId{1000000, true}).ended_line, 0u);
}

}  // namespace
