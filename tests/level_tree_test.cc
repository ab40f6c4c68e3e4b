#include "book/level_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "book/key_count.h"
#include "book/tree_node.h"
#include "level_tree_peer.h"

// The tree's nodes are over-aligned, so they come from the aligned forms of
// operator new; these fail on demand so that a test can make any one
// allocation of an insertion throw. Off unless a test arms them.
namespace {
long aligned_allocations_left = -1;  // -1: never fail
}  // namespace

void* operator new(std::size_t size, std::align_val_t align) {
  if (aligned_allocations_left == 0) throw std::bad_alloc();
  if (aligned_allocations_left > 0) --aligned_allocations_left;
  const auto alignment = static_cast<std::size_t>(align);
  void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void operator delete(void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Shaped like a price level: a total and two pointers.
struct Level {
  int64_t total = 0;
  const void* head = nullptr;
  const void* tail = nullptr;
};

template <typename Tree>
std::vector<std::pair<int32_t, int64_t>> contents(const Tree& tree) {
  std::vector<std::pair<int32_t, int64_t>> out;
  tree.for_each([&](int32_t key, const Level& level) { out.emplace_back(key, level.total); });
  return out;
}

template <typename Map>
std::vector<std::pair<int32_t, int64_t>> contents_of_map(const Map& map) {
  return {map.begin(), map.end()};
}

// One tree shape and workload against std::map: every operation on both,
// the tree's invariants after each (or every `check_every`), and its memory
// after a drain.
struct Workload {
  int32_t low;
  int32_t high;  // keys drawn from [low, high], plus the int32 extremes
  int operations;
  int check_every;
};

// How a tree is made: its leaves from a NodePool or operator new, and the
// slots its nodes may use (0: all of them).
struct Making {
  bool pooled;
  int leaf_slots;
  int inner_slots;
};

template <typename Compare, int kLeaf, int kInner>
void run_differential(const Workload& work, const Making& making, uint32_t seed) {
  const int leaf_slots = making.leaf_slots == 0 ? kLeaf : making.leaf_slots;
  const int inner_slots = making.inner_slots == 0 ? kInner : making.inner_slots;
  SCOPED_TRACE(::testing::Message()
               << "leaf " << kLeaf << " (" << leaf_slots << " used), inner " << kInner << " ("
               << inner_slots << " used), pooled " << making.pooled << ", seed " << seed
               << ", ascending " << Compare{}(1, 2));
  NodePool pool;
  LevelTree<Level, Compare, kLeaf, kInner> tree(making.pooled ? &pool : nullptr, leaf_slots,
                                                inner_slots);
  std::map<int32_t, int64_t, Compare> model;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> in_range(work.low, work.high);
  const auto draw_key = [&] {
    const uint32_t pick = random() % 64;
    if (pick == 0) return kMin + static_cast<int32_t>(random() % 3);
    if (pick == 1) return kMax - static_cast<int32_t>(random() % 3);
    return in_range(random);
  };
  size_t peak_bytes = 0;
  size_t peak_size = 0;
  int64_t stamp = 0;
  // Phases of growth, churn and drain: 0 fills, 1 churns, 2 drains to empty.
  int phase = 0;
  for (int op = 0; op < work.operations; ++op) {
    if (phase == 0 && model.size() * 2 > static_cast<size_t>(work.high - work.low)) phase = 1;
    if (phase == 1 && random() % 4096 == 0) phase = 2;
    if (phase == 2 && model.empty()) {
      EXPECT_EQ(tree.size(), 0u);
      phase = 0;
    }
    const uint32_t roll = random() % 100;
    const int insert_share = phase == 0 ? 70 : phase == 1 ? 40 : 10;
    const int32_t key = draw_key();
    if (roll < static_cast<uint32_t>(insert_share)) {
      // A key before every other takes the insertion without a search on
      // every other turn, and the searching one on the rest.
      const bool first = (model.empty() || Compare{}(key, model.begin()->first)) && stamp % 2 == 0;
      Level& level = first ? tree.insert_first(key) : tree.find_or_insert(key);
      const auto [place, added] = model.try_emplace(key, 0);
      ASSERT_EQ(level.total, place->second) << (first ? "insert_first " : "find_or_insert ") << key;
      level.total = place->second = ++stamp;
    } else if (roll < 80) {
      Level* level = tree.find(key);
      const auto place = model.find(key);
      ASSERT_EQ(level != nullptr, place != model.end()) << "find " << key;
      if (level != nullptr) {
        ASSERT_EQ(level->total, place->second);
      }
    } else if (roll < 90) {
      if (model.empty()) continue;
      ASSERT_EQ(tree.first_key(), model.begin()->first);
      ASSERT_EQ(tree.first_value().total, model.begin()->second);
      tree.erase_first();
      model.erase(model.begin());
    } else {
      if (model.empty()) continue;
      // A present key: the model's entry at or after a random one.
      auto place = model.lower_bound(key);
      if (place == model.end()) place = model.begin();
      tree.erase(place->first);
      model.erase(place);
    }
    ASSERT_EQ(tree.size(), model.size());
    if (!model.empty()) {
      ASSERT_EQ(tree.first_key(), model.begin()->first);
    }
    if (op % work.check_every == 0) {
      ASSERT_EQ(tree.check(), "") << "after operation " << op;
      ASSERT_EQ(contents(tree), contents_of_map(model));
    }
    if (tree.bytes_held() > peak_bytes) {
      peak_bytes = tree.bytes_held();
      peak_size = tree.size();
    }
    // Memory follows the entries down: a few live nodes and the bounded
    // spares are all that stays once a large tree is nearly empty. Nodes
    // that use only some of their slots need a tree as many times larger
    // for their spares to count as little.
    const size_t large = size_t{200} * static_cast<size_t>(kLeaf / leaf_slots);
    if (phase == 2 && model.size() == 4 && peak_size >= large) {
      ASSERT_LT(tree.bytes_held() * 8, peak_bytes) << "peak of " << peak_size << " entries";
      peak_bytes = peak_size = 0;
    }
  }
  ASSERT_EQ(tree.check(), "");
  ASSERT_EQ(contents(tree), contents_of_map(model));
}

using DifferentialRun = void (*)(const Workload&, const Making&, uint32_t);

TEST(LevelTree, MatchesStdMapUnderRandomOperations) {
  // Tiny nodes split, borrow, merge and change the root within a few
  // hundred keys, so every operation is followed by the full check; the
  // default sizes need many more keys for several levels.
  const Workload tiny{-200, 200, 30000, 1};
  const Workload wide{-40000, 40000, 150000, 997};
  // Full nodes of the default sizes restricted to a few slots, as the
  // book's tests make them, must split at those slots and not at the sizes.
  const Making whole{false, 0, 0};
  const Making pooled{true, 0, 0};
  const struct {
    DifferentialRun run;
    Workload work;
    Making making;
  } cases[] = {
      {run_differential<std::less<int32_t>, 3, 3>, tiny, whole},
      {run_differential<std::greater<int32_t>, 3, 3>, tiny, whole},
      {run_differential<std::less<int32_t>, 4, 4>, tiny, whole},
      {run_differential<std::greater<int32_t>, 4, 4>, tiny, whole},
      {run_differential<std::less<int32_t>, 5, 3>, tiny, whole},
      {run_differential<std::greater<int32_t>, 3, 6>, tiny, whole},
      {run_differential<std::less<int32_t>, 8, 32>, tiny, Making{true, 3, 3}},
      {run_differential<std::greater<int32_t>, 8, 32>, tiny, Making{false, 4, 5}},
      {run_differential<std::less<int32_t>, 8, 32>, wide, whole},
      {run_differential<std::greater<int32_t>, 8, 32>, wide, pooled},
  };
  for (const auto& c : cases) {
    for (uint32_t seed = 1; seed <= 2; ++seed) c.run(c.work, c.making, seed);
  }
}

// A node's search must give what a count of every slot gives, for any fill
// of the node, keys anywhere in the int32 range (the padding value among
// them), and searched keys before, at, between and after the stored ones.
template <typename Compare, int kSlots>
void expect_rank_is_count(uint32_t seed) {
  using Nodes = TreeNodes<Level, Compare, 8, 32>;
  const Compare less;
  const int32_t first = less(kMin, kMax) ? kMin : kMax;  // first in Compare order
  const int32_t pad = less(kMin, kMax) ? kMax : kMin;    // last in Compare order
  std::mt19937 random(seed);
  for (int count = 0; count <= kSlots; ++count) {
    for (int draw = 0; draw < 20; ++draw) {
      // Distinct keys: near each other, spread wide, or at the ends.
      std::set<int32_t, Compare> chosen;
      if (draw % 4 == 1) chosen.insert(first);
      if (draw % 4 == 2) chosen.insert(pad);
      const int32_t near = static_cast<int32_t>(random());
      while (static_cast<int>(chosen.size()) < count) {
        chosen.insert(static_cast<int32_t>(
            draw % 2 == 0 ? static_cast<uint32_t>(near) + random() % 64 : random()));
      }
      while (static_cast<int>(chosen.size()) > count) chosen.erase(std::prev(chosen.end()));
      alignas(16) int32_t keys[kSlots];
      std::fill(std::begin(keys), std::end(keys), pad);
      std::copy(chosen.begin(), chosen.end(), keys);
      std::vector<int32_t> probes = {kMin, kMin + 1, -1, 0, 1, kMax - 1, kMax};
      for (const int32_t key : chosen) {
        probes.push_back(key);
        if (key != kMin) probes.push_back(key - 1);
        if (key != kMax) probes.push_back(key + 1);
      }
      for (const int32_t probe : probes) {
        int expected = 0;
        for (const int32_t key : keys) expected += less(key, probe);
        ASSERT_EQ(Nodes::rank(keys, probe), expected)
            << kSlots << " slots, " << count << " keys, ascending " << less(1, 2) << ", probe "
            << probe;
        // The leaves' vectorised count, where the machine has one.
        if constexpr (kSlots == 8 && key_count::kVectorised) {
          ASSERT_EQ(key_count::count_before_8<Compare{}(0, 1)>(keys, probe), expected)
              << count << " keys, ascending " << less(1, 2) << ", probe " << probe;
        }
        // The inner nodes' one.
        if constexpr (kSlots == 32 && key_count::kVectorised) {
          ASSERT_EQ(key_count::count_before_32<Compare{}(0, 1)>(keys, probe), expected)
              << count << " keys, ascending " << less(1, 2) << ", probe " << probe;
        }
      }
    }
  }
}

template <int kSlots>
void expect_rank_is_count_both_ways(uint32_t seed) {
  expect_rank_is_count<std::less<int32_t>, kSlots>(seed);
  expect_rank_is_count<std::greater<int32_t>, kSlots>(seed);
}

TEST(LevelTree, SearchOfANodeCountsTheKeysBefore) {
  // The node sizes in use, sizes whose halves are uneven, and one slot.
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    expect_rank_is_count_both_ways<1>(seed);
    expect_rank_is_count_both_ways<3>(seed);
    expect_rank_is_count<std::less<int32_t>, 6>(seed);
    expect_rank_is_count<std::greater<int32_t>, 7>(seed);
    expect_rank_is_count_both_ways<8>(seed);
    expect_rank_is_count_both_ways<32>(seed);
    expect_rank_is_count_both_ways<33>(seed);
  }
}

// Where the vector counts and the binary search could part: the count at
// the edges of a node's fill, at and just past the key that splits an
// inner node's halves, and past the keys a partly filled node holds. Keys
// lie a step apart in Compare order from just after its first int32, close
// together or spread over the whole range so that their signs differ.
struct CountCase {
  int keys;      // the node's fill; the rest padded
  int position;  // the probe: at key `position`, -1 below every key
  bool past;     // the probe just past that key, before the next
  int expected;
};

template <typename Compare, int kSlots>
void expect_counts_agree(const CountCase& c, int32_t step) {
  using Nodes = TreeNodes<Level, Compare, 8, 32>;
  const bool ascending = Compare{}(0, 1);
  const int32_t first = ascending ? kMin : kMax;
  const int32_t pad = ascending ? kMax : kMin;
  // The i-th key in Compare order from `first`, i steps along.
  const auto nth = [&](int i) {
    const int64_t offset = int64_t{1} + int64_t{i} * step;
    return static_cast<int32_t>(ascending ? first + offset : first - offset);
  };
  alignas(16) int32_t keys[kSlots];
  std::fill(std::begin(keys), std::end(keys), pad);
  for (int i = 0; i < c.keys; ++i) keys[i] = nth(i);
  int32_t probe = c.position < 0 ? first : nth(c.position);
  if (c.past) probe = ascending ? probe + 1 : probe - 1;
  const auto where = [&] {
    return ::testing::Message() << kSlots << " slots, " << c.keys << " keys, ascending "
                                << ascending << ", step " << step << ", probe " << probe;
  };
  EXPECT_EQ(Nodes::rank(keys, probe), c.expected) << where();
  if constexpr (key_count::kVectorised) {
    if constexpr (kSlots == 8) {
      EXPECT_EQ(key_count::count_before_8<Compare{}(0, 1)>(keys, probe), c.expected) << where();
    } else {
      EXPECT_EQ(key_count::count_before_32<Compare{}(0, 1)>(keys, probe), c.expected) << where();
    }
  }
}

TEST(LevelTree, VectorCountsAgreeWithTheBinarySearch) {
  const CountCase leaf_cases[] = {
      {0, -1, false, 0}, {1, -1, false, 0}, {1, 0, false, 0}, {1, 0, true, 1},
      {3, 1, false, 1},  {3, 2, true, 3},   {7, 6, true, 7},  {8, -1, false, 0},
      {8, 0, false, 0},  {8, 3, true, 4},   {8, 7, false, 7}, {8, 7, true, 8},
  };
  const CountCase inner_cases[] = {
      {0, -1, false, 0},   {1, 0, true, 1},     {15, 14, true, 15},  {16, 15, false, 15},
      {16, 15, true, 16},  {17, 15, true, 16},  {17, 16, false, 16}, {17, 16, true, 17},
      {20, 3, true, 4},    {31, 30, false, 30}, {31, 30, true, 31},  {32, -1, false, 0},
      {32, 0, false, 0},   {32, 14, true, 15},  {32, 15, false, 15}, {32, 15, true, 16},
      {32, 16, false, 16}, {32, 30, true, 31},  {32, 31, false, 31}, {32, 31, true, 32},
  };
  // Close together, and spread so that the keys run from one end of the
  // int32 range to the other.
  for (const int32_t step : {2, 130150524}) {
    for (const CountCase& c : leaf_cases) {
      expect_counts_agree<std::less<int32_t>, 8>(c, step);
      expect_counts_agree<std::greater<int32_t>, 8>(c, step);
    }
    for (const CountCase& c : inner_cases) {
      expect_counts_agree<std::less<int32_t>, 32>(c, step);
      expect_counts_agree<std::greater<int32_t>, 32>(c, step);
    }
  }
}

// Orders near the best: keys inserted just behind or at a moving best and
// taken from the front, as a sweep takes levels.
TEST(LevelTree, MovingBestWithEraseFirst) {
  LevelTree<Level, std::greater<int32_t>, 4, 3> tree;
  std::map<int32_t, int64_t, std::greater<int32_t>> model;
  std::mt19937 random(7);
  int32_t best = 1000;
  for (int op = 0; op < 20000; ++op) {
    best += static_cast<int32_t>(random() % 5) - 2;
    if (random() % 3 != 0) {
      const int32_t key = best - static_cast<int32_t>(random() % 30);
      tree.find_or_insert(key).total = key;
      model[key] = key;
    } else if (!model.empty()) {
      tree.erase_first();
      model.erase(model.begin());
    }
    ASSERT_EQ(tree.check(), "") << "after operation " << op;
    ASSERT_EQ(tree.size(), model.size());
    if (!model.empty()) {
      ASSERT_EQ(tree.first_key(), model.begin()->first);
    }
  }
  ASSERT_EQ(contents(tree), contents_of_map(model));
}

// Orders near the best: keys inserted at, before or just behind a moving
// best, found there, and taken from the front, as a sweep takes levels, or
// by key among the first few, as cancels take them. Most land in the first
// leaf, which the tree reaches without a descent and splits, borrows for
// and merges through a path it builds then.
template <typename Compare, int kLeaf, int kInner>
void run_near_best(const Making& making, uint32_t seed) {
  const int leaf_slots = making.leaf_slots == 0 ? kLeaf : making.leaf_slots;
  const int inner_slots = making.inner_slots == 0 ? kInner : making.inner_slots;
  SCOPED_TRACE(::testing::Message()
               << "leaf " << kLeaf << " (" << leaf_slots << " used), inner " << kInner << " ("
               << inner_slots << " used), seed " << seed << ", ascending " << Compare{}(1, 2));
  const Compare less;
  LevelTree<Level, Compare, kLeaf, kInner> tree(nullptr, leaf_slots, inner_slots);
  std::map<int32_t, int64_t, Compare> model;
  std::mt19937 random(seed);
  int32_t best = 1000;
  for (int op = 0; op < 20000; ++op) {
    best += static_cast<int32_t>(random() % 5) - 2;
    // Behind the best in the side's order, now and then before it.
    const int32_t behind = static_cast<int32_t>(random() % 30) - 2;
    const int32_t key = less(1, 2) ? best + behind : best - behind;
    const uint32_t roll = random() % 8;
    if (roll < 4 || model.empty()) {
      tree.find_or_insert(key).total = key;
      model[key] = key;
    } else if (roll == 4) {
      const auto place = model.find(key);
      Level* level = tree.find(key);
      ASSERT_EQ(level != nullptr, place != model.end()) << "find " << key;
      if (level != nullptr) {
        ASSERT_EQ(level->total, place->second);
      }
    } else if (roll == 5) {
      tree.erase_first();
      model.erase(model.begin());
    } else {
      auto place = model.begin();
      std::advance(place, random() % std::min<size_t>(model.size(), 12));
      tree.erase(place->first);
      model.erase(place);
    }
    ASSERT_EQ(tree.check(), "") << "after operation " << op;
    ASSERT_EQ(tree.size(), model.size());
    if (!model.empty()) {
      ASSERT_EQ(tree.first_key(), model.begin()->first);
    }
  }
  ASSERT_EQ(contents(tree), contents_of_map(model));
}

TEST(LevelTree, MovingBestNearTheFirstLeaf) {
  const Making whole{false, 0, 0};
  const struct {
    void (*run)(const Making&, uint32_t);
    Making making;
  } cases[] = {
      {run_near_best<std::greater<int32_t>, 4, 3>, whole},
      {run_near_best<std::less<int32_t>, 4, 3>, whole},
      {run_near_best<std::less<int32_t>, 3, 3>, whole},
      {run_near_best<std::greater<int32_t>, 8, 32>, Making{false, 3, 3}},
      {run_near_best<std::less<int32_t>, 8, 32>, whole},
  };
  for (const auto& c : cases) {
    for (uint32_t seed = 1; seed <= 2; ++seed) c.run(c.making, seed);
  }
}

TEST(LevelTree, EmptySingleAndExtremeKeys) {
  LevelTree<Level, std::less<int32_t>, 3, 3> tree;
  EXPECT_TRUE(tree.empty());
  EXPECT_EQ(tree.size(), 0u);
  EXPECT_EQ(tree.bytes_held(), 0u);
  EXPECT_EQ(tree.find(0), nullptr);
  EXPECT_EQ(tree.find(kMin), nullptr);
  int visits = 0;
  tree.for_each([&](int32_t, const Level&) { ++visits; });
  EXPECT_EQ(visits, 0);
  EXPECT_EQ(tree.check(), "");

  // One entry: found, first, and the only one; a new value is Value{}.
  Level& only = tree.find_or_insert(5);
  EXPECT_EQ(only.total, 0);
  EXPECT_EQ(only.head, nullptr);
  EXPECT_EQ(only.tail, nullptr);
  only.total = 42;
  EXPECT_EQ(tree.find(5)->total, 42);
  EXPECT_EQ(tree.find(4), nullptr);
  EXPECT_EQ(tree.find(6), nullptr);
  EXPECT_EQ(&tree.find_or_insert(5), tree.find(5));
  EXPECT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.first_key(), 5);
  EXPECT_GT(tree.bytes_held(), 0u);
  tree.erase(5);
  EXPECT_TRUE(tree.empty());
  EXPECT_EQ(tree.find(5), nullptr);
  EXPECT_EQ(tree.check(), "");

  // The extremes are keys like any other, on either side, and the padding
  // of free slots is never mistaken for them.
  const std::vector<int32_t> extremes = {kMax, kMin, 0, kMax - 1, kMin + 1, -1, 1};
  LevelTree<Level, std::greater<int32_t>, 3, 3> bids;
  for (const int32_t key : extremes) {
    tree.find_or_insert(key).total = key;
    bids.find_or_insert(key).total = key;
    ASSERT_EQ(tree.check(), "");
    ASSERT_EQ(bids.check(), "");
  }
  for (const int32_t key : extremes) {
    ASSERT_NE(tree.find(key), nullptr) << key;
    EXPECT_EQ(tree.find(key)->total, key);
    ASSERT_NE(bids.find(key), nullptr) << key;
    EXPECT_EQ(bids.find(key)->total, key);
  }
  EXPECT_EQ(tree.first_key(), kMin);
  EXPECT_EQ(bids.first_key(), kMax);
  tree.erase(kMin);
  bids.erase(kMax);
  EXPECT_EQ(tree.find(kMin), nullptr);
  EXPECT_EQ(bids.find(kMax), nullptr);
  EXPECT_EQ(tree.first_key(), kMin + 1);
  EXPECT_EQ(bids.first_key(), kMax - 1);
  EXPECT_EQ(tree.check(), "");
  EXPECT_EQ(bids.check(), "");
}

// An insertion or erasure moves only the entries from its slot to the last
// one: at every slot of every fill of one full-sized leaf, the entries on
// either side keep their keys and values, and a new entry starts at
// Value{} whatever its slot held before.
template <typename Compare>
void check_shifts_at_every_slot() {
  constexpr int kSlots = 8;
  for (int fill = 1; fill <= kSlots; ++fill) {
    for (int pos = 0; pos <= fill; ++pos) {
      std::map<int32_t, int64_t, Compare> expected;
      LevelTree<Level, Compare, kSlots> tree;
      for (int i = 0; i < fill; ++i) {
        const int32_t key = Compare{}(0, 1) ? 10 * i : -10 * i;
        tree.find_or_insert(key).total = key + 1000;
        expected[key] = key + 1000;
      }
      if (fill < kSlots) {
        // Just before the entry now at `pos`, or after the last.
        const int32_t key = Compare{}(0, 1) ? 10 * pos - 5 : 5 - 10 * pos;
        EXPECT_EQ(tree.find_or_insert(key).total, 0) << "fill " << fill << " at " << pos;
        expected[key] = 0;
        ASSERT_EQ(tree.check(), "") << "fill " << fill << " at " << pos;
        EXPECT_EQ(contents(tree), contents_of_map(expected)) << "fill " << fill << " at " << pos;
        tree.erase(key);
        expected.erase(key);
      }
      if (pos < fill) {
        const int32_t key = Compare{}(0, 1) ? 10 * pos : -10 * pos;
        tree.erase(key);
        expected.erase(key);
        ASSERT_EQ(tree.check(), "") << "fill " << fill << " erased at " << pos;
        EXPECT_EQ(contents(tree), contents_of_map(expected))
            << "fill " << fill << " erased at " << pos;
      }
    }
  }
}

TEST(LevelTree, ShiftsWithinALeafAtEverySlot) {
  check_shifts_at_every_slot<std::less<int32_t>>();
  check_shifts_at_every_slot<std::greater<int32_t>>();
}

// A leaf's shifts themselves, both twins where the machine has the vector
// one, at every slot of every fill: the slots up to the entries' end are a
// list's after an insertion or erasure there (the opened slot as it was),
// every key slot past them padded, the count and the chain untouched; and
// the two twins leave every slot, free ones too, alike.
int64_t total_of(int64_t value) {
  return value;
}
int64_t total_of(const Level& level) {
  return level.total;
}
template <typename Value>
Value value_of(int64_t total) {
  if constexpr (std::is_same_v<Value, Level>) {
    return Level{total, nullptr, nullptr};
  } else {
    return total;
  }
}

template <typename Nodes, bool kVector>
void check_leaf_shifts(bool ascending) {
  using Value = std::remove_reference_t<decltype(std::declval<typename Nodes::Leaf>().values[0])>;
  constexpr int kSlots = Nodes::kLeafSlots;
  for (int fill = 0; fill <= kSlots; ++fill) {
    for (int pos = 0; pos < kSlots && pos <= fill; ++pos) {
      for (const bool opens : {true, false}) {
        if (opens ? fill == kSlots : pos == fill) continue;
        SCOPED_TRACE(::testing::Message()
                     << kSlots << " slots, fill " << fill << ", " << (opens ? "opened" : "closed")
                     << " at " << pos << (kVector ? ", vector" : ", portable"));
        // Free value slots hold marks of their own, to show where they go.
        const auto set_up = [&](typename Nodes::Leaf& leaf) {
          Nodes::clear(leaf);
          for (int i = 0; i < kSlots; ++i) {
            leaf.values[i] = value_of<Value>(i < fill ? 100 + i : 900 + i);
            if (i < fill) leaf.keys[i] = ascending ? 10 * (i + 1) : -10 * (i + 1);
          }
          leaf.count = fill;
        };
        const auto shift = [&](typename Nodes::Leaf& leaf, auto vector) {
          if (opens) {
            Nodes::template open_slot<decltype(vector)::value>(leaf, pos);
          } else {
            Nodes::template close_slot<decltype(vector)::value>(leaf, pos);
          }
        };
        typename Nodes::Leaf leaf;
        set_up(leaf);
        typename Nodes::Leaf after;
        leaf.next = &after;
        std::vector<int32_t> keys(leaf.keys, leaf.keys + fill);
        std::vector<int64_t> totals;
        totals.reserve(static_cast<size_t>(fill));
        for (int i = 0; i < fill; ++i) totals.push_back(total_of(leaf.values[i]));
        if (opens) {
          keys.insert(keys.begin() + pos, leaf.keys[pos]);
          totals.insert(totals.begin() + pos, total_of(leaf.values[pos]));
        } else {
          keys.erase(keys.begin() + pos);
          totals.erase(totals.begin() + pos);
        }
        shift(leaf, std::bool_constant<kVector>{});
        EXPECT_EQ(leaf.count, fill);
        EXPECT_EQ(leaf.next, &after);
        for (int i = 0; i < kSlots; ++i) {
          const auto at = static_cast<size_t>(i);
          EXPECT_EQ(leaf.keys[i], at < keys.size() ? keys[at] : Nodes::kPad) << "key " << i;
        }
        for (size_t i = 0; i < totals.size(); ++i) {
          EXPECT_EQ(total_of(leaf.values[i]), totals[i]) << "value " << i;
        }
        if constexpr (kVector) {
          typename Nodes::Leaf twin;
          set_up(twin);
          shift(twin, std::false_type{});
          for (int i = 0; i < kSlots; ++i) {
            EXPECT_EQ(twin.keys[i], leaf.keys[i]) << "key " << i;
            EXPECT_EQ(total_of(twin.values[i]), total_of(leaf.values[i])) << "value " << i;
          }
        }
      }
    }
  }
}

TEST(LevelTree, LeafShiftsOfBothTwinsAtEverySlot) {
  using Words = TreeNodes<int64_t, std::less<int32_t>, 8, 32>;
  using DescendingWords = TreeNodes<int64_t, std::greater<int32_t>, 8, 32>;
  check_leaf_shifts<Words, false>(true);
  check_leaf_shifts<DescendingWords, false>(false);
  if constexpr (Words::kVectorShifts) {
    check_leaf_shifts<Words, true>(true);
    check_leaf_shifts<DescendingWords, true>(false);
  }
  check_leaf_shifts<TreeNodes<Level, std::less<int32_t>, 8, 32>, false>(true);
  check_leaf_shifts<TreeNodes<Level, std::less<int32_t>, 3, 3>, false>(true);
  check_leaf_shifts<TreeNodes<Level, std::greater<int32_t>, 4, 3>, false>(false);
}

// A full inner node splits as if the new separator and child were filed
// first and the slots + 1 keys then halved: the first slots / 2 stay, the
// next goes up, the rest move right with the children between them, and
// every key slot past a half's count is padded. At every slot of the new
// entry, for the slot counts of the tests' small trees and the default.
TEST(LevelTree, AFullInnerNodeSplitsAtEverySlot) {
  using Nodes = TreeNodes<Level, std::less<int32_t>, 8, 32>;
  char marks[40];  // children are told apart by address alone
  for (const int slots : {3, 4, 7, 32}) {
    for (int at = 0; at <= slots; ++at) {
      SCOPED_TRACE(::testing::Message() << slots << " slots, new entry at " << at);
      std::vector<int32_t> keys;
      std::vector<void*> children{&marks[0]};
      Nodes::Inner node;
      Nodes::Inner right;
      Nodes::clear(node);
      Nodes::clear(right);
      for (int i = 0; i < slots; ++i) {
        node.keys[i] = 10 * (i + 1);
        keys.push_back(node.keys[i]);
        children.push_back(&marks[i + 1]);
      }
      for (int i = 0; i <= slots; ++i) node.children[i] = children[static_cast<size_t>(i)];
      node.count = slots;
      const int32_t separator = 10 * at + 5;
      void* child = &marks[std::size(marks) - 1];
      keys.insert(keys.begin() + at, separator);
      children.insert(children.begin() + at + 1, child);

      const int32_t up = Nodes::split_inner(node, slots, at, separator, child, right);
      const int half = slots / 2;
      EXPECT_EQ(up, keys[static_cast<size_t>(half)]);
      ASSERT_EQ(node.count, half);
      ASSERT_EQ(right.count, slots - half);
      for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(node.keys[i], i < half ? keys[static_cast<size_t>(i)] : Nodes::kPad) << i;
        EXPECT_EQ(right.keys[i],
                  i < right.count ? keys[static_cast<size_t>(half + 1 + i)] : Nodes::kPad)
            << i;
      }
      for (int i = 0; i <= half; ++i) {
        EXPECT_EQ(node.children[i], children[static_cast<size_t>(i)]) << i;
      }
      for (int i = 0; i <= right.count; ++i) {
        EXPECT_EQ(right.children[i], children[static_cast<size_t>(half + 1 + i)]) << i;
      }
    }
  }
}

TEST(LevelTree, DrainsToEmptyAndRefills) {
  LevelTree<Level, std::less<int32_t>, 3, 3> tree;
  for (int round = 0; round < 3; ++round) {
    for (int32_t key = 0; key < 500; ++key) tree.find_or_insert(key * 7 % 500).total = key;
    ASSERT_EQ(tree.size(), 500u);
    ASSERT_EQ(tree.check(), "");
    // Alternately from the front and by key, down to nothing.
    for (int32_t key = 499; !tree.empty(); --key) {
      if (key % 2 == 0) {
        tree.erase_first();
      } else if (tree.find(key) != nullptr) {
        tree.erase(key);
      }
      ASSERT_EQ(tree.check(), "") << "round " << round << ", key " << key;
    }
    EXPECT_EQ(tree.size(), 0u);
    EXPECT_EQ(tree.find(0), nullptr);
  }
}

// Every allocation an insertion makes may be the one that fails; the tree
// must then hold exactly what it held, and take the insertion once memory
// is back.
TEST(LevelTree, FailedAllocationLeavesTreeUnchanged) {
  LevelTree<Level, std::less<int32_t>, 3, 3> tree;
  std::map<int32_t, int64_t> model;
  std::mt19937 random(11);
  int failures = 0;
  for (int op = 0; op < 3000; ++op) {
    const auto key = static_cast<int32_t>(random() % 5000);
    const long allow = static_cast<long>(random() % 4);
    aligned_allocations_left = allow;
    bool threw = false;
    try {
      tree.find_or_insert(key).total = key;
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    aligned_allocations_left = -1;
    if (threw) {
      ++failures;
      ASSERT_EQ(model.count(key), 0u) << "a present key needs no allocation";
      ASSERT_EQ(tree.check(), "");
      ASSERT_EQ(contents(tree), contents_of_map(model));
      tree.find_or_insert(key).total = key;
    }
    model[key] = key;
    ASSERT_EQ(tree.check(), "");
  }
  EXPECT_GT(failures, 100);  // the root splits often enough with tiny nodes
  ASSERT_EQ(contents(tree), contents_of_map(model));
}

// The bounds of a node's fill, worked out here from its slots rather than
// read from the tree: a leaf of L slots holds at least ceil(3L / 8)
// entries, an inner node of S slots (S + 1 children) at least
// ceil((S + 1) / 3) children.
int least_entries(int leaf_slots) {
  int least = 0;
  while (8 * least < 3 * leaf_slots) ++least;
  return least;
}
int least_children(int inner_slots) {
  int least = 0;
  while (3 * least < inner_slots + 1) ++least;
  return least;
}

// The fills of a tree's nodes by level, from the leaves (0) up, each
// level's in key order: a leaf's entries, an inner node's children.
template <typename Tree>
std::vector<std::vector<int>> fills_by_level(const Tree& tree) {
  std::vector<std::vector<int>> fills;
  tree.for_each_node([&](int level, int fill) {
    if (static_cast<size_t>(level) >= fills.size()) fills.resize(static_cast<size_t>(level) + 1);
    fills[static_cast<size_t>(level)].push_back(fill);
  });
  return fills;
}

struct FillRange {
  int lowest = std::numeric_limits<int>::max();
  int highest = 0;
};

// Random insertions up to `peak` keys and erasures down to none, twice;
// every `every` operations, each node's fill against its bounds. Below the
// root, the lowest fills seen must be the bounds themselves and the
// highest the slots, so that a bound set too high fails as one set too
// low does.
template <int kLeaf, int kInner>
void check_fills(const Making& making, int peak, int every, uint32_t seed) {
  const int leaf_slots = making.leaf_slots == 0 ? kLeaf : making.leaf_slots;
  const int inner_slots = making.inner_slots == 0 ? kInner : making.inner_slots;
  SCOPED_TRACE(::testing::Message() << "leaf " << kLeaf << " (" << leaf_slots << " used), inner "
                                    << kInner << " (" << inner_slots << " used), seed " << seed);
  const int least_leaf = least_entries(leaf_slots);
  const int least_inner = least_children(inner_slots);
  LevelTree<Level, std::less<int32_t>, kLeaf, kInner> tree(nullptr, leaf_slots, inner_slots);
  std::vector<int32_t> live;
  std::mt19937 random(seed);
  FillRange leaves;
  FillRange inners;
  int op = 0;
  for (int round = 0; round < 2; ++round) {
    for (const bool growing : {true, false}) {
      while (growing ? live.size() < static_cast<size_t>(peak) : !live.empty()) {
        if (random() % 5 < (growing ? 4u : 1u)) {
          const auto key =
              static_cast<int32_t>(random() % (uint64_t{4} * static_cast<uint32_t>(peak)));
          if (tree.find(key) == nullptr) live.push_back(key);
          tree.find_or_insert(key).total = key;
        } else if (!live.empty()) {
          const size_t at = random() % live.size();
          tree.erase(live[at]);
          live[at] = live.back();
          live.pop_back();
        }
        if (++op % every != 0) continue;
        const auto fills = fills_by_level(tree);
        const size_t root = fills.size() - 1;
        for (size_t level = 0; level <= root && !fills.empty(); ++level) {
          const int most = level == 0 ? leaf_slots : inner_slots + 1;
          const int least = level == root ? (level == 0 ? 1 : 2)
                            : level == 0  ? least_leaf
                                          : least_inner;
          FillRange& range = level == 0 ? leaves : inners;
          for (const int fill : fills[level]) {
            ASSERT_GE(fill, least) << "level " << level << ", operation " << op;
            ASSERT_LE(fill, most) << "level " << level << ", operation " << op;
            if (level == root) continue;
            range.lowest = std::min(range.lowest, fill);
            range.highest = std::max(range.highest, fill);
          }
        }
      }
    }
  }
  EXPECT_EQ(leaves.lowest, least_leaf);
  EXPECT_EQ(leaves.highest, leaf_slots);
  EXPECT_EQ(inners.lowest, least_inner);
  EXPECT_EQ(inners.highest, inner_slots + 1);
}

TEST(LevelTree, EveryNodeKeepsItsBounds) {
  const Making whole{false, 0, 0};
  const struct {
    void (*run)(const Making&, int, int, uint32_t);
    Making making;
    int peak;
    int every;
  } cases[] = {
      {check_fills<3, 3>, whole, 400, 1},
      {check_fills<4, 4>, whole, 400, 1},
      {check_fills<5, 6>, whole, 600, 1},
      {check_fills<8, 32>, Making{false, 6, 7}, 3000, 7},
      {check_fills<8, 32>, Making{false, 7, 10}, 3000, 7},
      {check_fills<16, 16>, whole, 8000, 31},
      {check_fills<8, 32>, whole, 30000, 101},
  };
  for (const auto& c : cases) {
    for (uint32_t seed = 1; seed <= 2; ++seed) c.run(c.making, c.peak, c.every, seed);
  }
}

// A tree whose root has two children at `level` (0: leaves), one of them at
// its bound and the other at `other`, built by keys inserted in ascending
// order and erased from either end; then the one at its bound loses one
// more. It must merge with the other when the two hold at most twice the
// bound less one, and share evenly with it otherwise.
struct Underflow {
  int leaf_slots;
  int inner_slots;
  int level;
  bool first;  // the first of the two falls below its bound, else the second
  int other;
};

void check_underflow(const Underflow& c) {
  SCOPED_TRACE(::testing::Message()
               << "leaf slots " << c.leaf_slots << ", inner slots " << c.inner_slots << ", level "
               << c.level << ", first " << c.first << ", other " << c.other);
  LevelTree<Level, std::less<int32_t>> tree(nullptr, c.leaf_slots, c.inner_slots);
  const int bound = c.level == 0 ? least_entries(c.leaf_slots) : least_children(c.inner_slots);
  const auto level = static_cast<size_t>(c.level);
  std::vector<int32_t> keys;  // ascending, as in the tree
  size_t front = 0;           // keys before it are erased
  const auto grow = [&] {
    const int32_t key = keys.empty() ? 0 : keys.back() + 10;
    tree.find_or_insert(key).total = key;
    keys.push_back(key);
  };
  const auto erase_front = [&] {
    tree.erase_first();
    ++front;
  };
  const auto erase_back = [&] {
    tree.erase(keys.back());
    keys.pop_back();
  };
  // The fills at `level` while the root sits just above it, else none.
  const auto pair = [&] {
    const auto fills = fills_by_level(tree);
    return fills.size() == level + 2 ? fills[level] : std::vector<int>{};
  };
  while (fills_by_level(tree).size() < level + 2) grow();
  const int first = c.first ? bound : c.other;
  const int second = c.first ? c.other : bound;
  // Inserted keys go to the second node, so only it grows.
  while (pair().size() == 2 && pair()[0] > first) erase_front();
  while (pair().size() == 2 && pair()[1] < second) grow();
  while (pair().size() == 2 && pair()[1] > second) erase_back();
  const std::vector<int> before = pair();
  ASSERT_EQ(before, (std::vector<int>{first, second}));

  const auto counts = tree.restructuring();
  while (pair() == before && front < keys.size()) c.first ? erase_front() : erase_back();
  const int total = bound - 1 + c.other;
  const auto fills = fills_by_level(tree);
  const bool merges = total <= 2 * bound - 1;
  if (merges) {
    ASSERT_EQ(fills.size(), level + 1) << "the root's two children did not merge";
    EXPECT_EQ(fills[level], std::vector<int>{total});
  } else {
    ASSERT_EQ(fills.size(), level + 2) << "the root's two children merged";
    std::vector<int> shared = fills[level];
    std::sort(shared.begin(), shared.end());
    EXPECT_EQ(shared, (std::vector<int>{total / 2, total - total / 2}));
  }
  // Above level 1 the last erasure mends inner nodes under the pair too.
  const auto& after = tree.restructuring();
  if (c.level == 0) {
    EXPECT_EQ(after.leaf_merges - counts.leaf_merges, merges ? 1u : 0u);
    EXPECT_EQ(after.leaf_shares - counts.leaf_shares, merges ? 0u : 1u);
  } else if (c.level == 1) {
    EXPECT_EQ(after.inner_merges - counts.inner_merges, merges ? 1u : 0u);
    EXPECT_EQ(after.inner_shares - counts.inner_shares, merges ? 0u : 1u);
  }
  ASSERT_EQ(tree.check(), "");
  std::vector<std::pair<int32_t, int64_t>> expected;
  for (size_t i = front; i < keys.size(); ++i) expected.emplace_back(keys[i], keys[i]);
  EXPECT_EQ(contents(tree), expected);
}

TEST(LevelTree, AShortNodeMergesOnlyWithANeighbourAtItsBound) {
  // Ascending keys leave the pair at 5 and 4 entries (8 slots), 4 and 3 (6),
  // 2 and 2 (3); at 17 and 17 children (32 slots), 4 and 5 (7), 2 and 3 (3).
  const Underflow cases[] = {
      {8, 32, 0, true, 3},   {8, 32, 0, true, 4},   {8, 32, 0, true, 8},  {8, 32, 0, false, 3},
      {8, 32, 0, false, 4},  {8, 32, 0, false, 5},  {6, 32, 0, true, 3},  {6, 32, 0, true, 4},
      {6, 32, 0, true, 6},   {3, 3, 0, true, 2},    {3, 3, 0, true, 3},   {3, 3, 0, false, 2},
      {8, 32, 1, true, 11},  {8, 32, 1, true, 12},  {8, 32, 1, true, 33}, {8, 32, 1, false, 11},
      {8, 32, 1, false, 12}, {8, 32, 1, false, 17}, {6, 7, 1, true, 3},   {6, 7, 1, true, 4},
      {6, 7, 1, true, 8},    {3, 3, 1, true, 2},    {3, 3, 1, true, 3},   {3, 3, 1, true, 4},
      {3, 3, 1, false, 2},   {3, 3, 2, true, 2},    {3, 3, 2, true, 3},   {3, 3, 2, true, 4},
      {3, 3, 2, false, 2},
  };
  for (const auto& c : cases) check_underflow(c);
}

// An adversary's cycle: three keys inserted into one leaf, then erased,
// over and over. Keys inserted in ascending order split only the last leaf
// and the last inner node of each level; a leaf keeps 5 of the 9 entries
// it splits, an inner node 17 of its 34 children, so 49126 keys fill every
// inner node on the last path, the root among them, and leave the last
// leaf 3 entries short of a split that climbs past the root.
TEST(LevelTree, ACycleInOneLeafSplitsAndMergesInnerNodesOnlyOnce) {
  constexpr int kLeafSlots = 8;
  constexpr int kInnerSlots = 32;
  LevelTree<Level, std::less<int32_t>, kLeafSlots, kInnerSlots> tree;
  constexpr int32_t kKeys = 49126;
  for (int32_t i = 0; i < kKeys; ++i) tree.find_or_insert(10 * i).total = i;
  const auto fills = fills_by_level(tree);
  ASSERT_EQ(fills.size(), 4u) << "three inner levels";
  ASSERT_EQ(fills[0].back(), kLeafSlots - 2);
  for (size_t level = 1; level < fills.size(); ++level) {
    ASSERT_EQ(fills[level].back(), kInnerSlots + 1) << "level " << level;
  }

  const auto before = tree.restructuring();
  const int32_t last = 10 * (kKeys - 1);
  for (int cycle = 0; cycle < 1000; ++cycle) {
    for (int32_t key = last + 1; key <= last + 3; ++key) tree.find_or_insert(key).total = key;
    for (int32_t key = last + 1; key <= last + 3; ++key) tree.erase(key);
  }
  const auto& after = tree.restructuring();
  // At most a split and a merge a level, the new root's included.
  EXPECT_LE(after.inner_splits + after.inner_merges - before.inner_splits - before.inner_merges,
            2 * fills.size());
  EXPECT_LE(after.leaf_splits + after.leaf_merges - before.leaf_splits - before.leaf_merges, 2u);
  ASSERT_EQ(tree.check(), "");
  EXPECT_EQ(tree.size(), static_cast<size_t>(kKeys));
  EXPECT_EQ(tree.find(last + 1), nullptr);
  ASSERT_NE(tree.find(last), nullptr);
  EXPECT_EQ(tree.find(last)->total, kKeys - 1);
}

// What may come between a prefetch()'s walk for a key and the insertion of
// a key: steps, each an insertion of `from` + i * `step` or an erasure of
// the first entry at or after it (the first of all past the last), until
// `change` has happened, or `count` of them where the change is none;
// then, for kEmptied, the tree's first keys again.
enum class Change {
  kNone,
  kLeafSplit,
  kLeafMerge,
  kLeafShare,
  kInnerSplit,
  kInnerMerge,
  kInnerShare,
  kRootGrows,
  kRootShrinks,
  kEmptied,
};
struct HintCase {
  const char* name;
  int keys;  // 0, 1000, ... before the walk
  int32_t walked;
  int32_t walked_next;  // a second walk after it, or -1
  bool insert;          // the steps insert, else erase
  int32_t from;
  int32_t step;
  Change change;
  int count;  // the steps where `change` is kNone
  int32_t inserted;
  bool holds;   // whether the insertion takes a walk's descent
  bool splits;  // whether the insertion itself splits its leaf
};

using HintTree = LevelTree<Level, std::less<int32_t>>;

bool happened(Change change, const HintTree::Restructuring& before, size_t height_before,
              const HintTree& tree) {
  const auto& now = tree.restructuring();
  const size_t height = fills_by_level(tree).size();
  switch (change) {
    case Change::kNone:
      return false;
    case Change::kLeafSplit:
      return now.leaf_splits > before.leaf_splits;
    case Change::kLeafMerge:
      return now.leaf_merges > before.leaf_merges;
    case Change::kLeafShare:
      return now.leaf_shares > before.leaf_shares;
    case Change::kInnerSplit:
      return now.inner_splits > before.inner_splits && height == height_before;
    case Change::kInnerMerge:
      return now.inner_merges > before.inner_merges;
    case Change::kInnerShare:
      return now.inner_shares > before.inner_shares;
    case Change::kRootGrows:
      return height > height_before;
    case Change::kRootShrinks:
      return height < height_before;
    case Change::kEmptied:
      return tree.empty();
  }
  return false;
}

bool same_restructuring(const HintTree::Restructuring& a, const HintTree::Restructuring& b) {
  return a.leaf_splits == b.leaf_splits && a.leaf_merges == b.leaf_merges &&
         a.leaf_shares == b.leaf_shares && a.inner_splits == b.inner_splits &&
         a.inner_merges == b.inner_merges && a.inner_shares == b.inner_shares;
}

void check_hint(const HintCase& c) {
  SCOPED_TRACE(c.name);
  // Four leaf slots and three inner ones: ascending keys leave leaves of
  // three entries, one short of full, and several inner levels.
  HintTree tree(nullptr, 4, 3);
  std::map<int32_t, int64_t> model;
  int64_t stamp = 0;
  const auto insert = [&](int32_t key) {
    Level& level = tree.find_or_insert(key);
    const auto [place, added] = model.try_emplace(key, 0);
    ASSERT_EQ(level.total, place->second) << "insertion of " << key;
    level.total = place->second = ++stamp;
  };
  const auto agree = [&](const char* when) {
    ASSERT_EQ(tree.check(), "") << when;
    ASSERT_EQ(contents(tree), contents_of_map(model)) << when;
  };
  for (int32_t i = 0; i < c.keys; ++i) insert(1000 * i);
  agree("before the walk");
  tree.prefetch(c.walked);
  if (c.walked_next >= 0) tree.prefetch(c.walked_next);
  // A key of the first leaf, whose last key the leaf's fill names, takes no
  // walk.
  const auto first_last = std::next(model.begin(), fills_by_level(tree)[0].front() - 1);
  EXPECT_EQ(tree.hinted(c.walked), c.walked > first_last->first) << "the walk's hint";

  const auto before = tree.restructuring();
  const size_t height_before = fills_by_level(tree).size();
  for (int i = 0;
       c.change == Change::kNone ? i < c.count : !happened(c.change, before, height_before, tree);
       ++i) {
    ASSERT_LT(i, 2 * c.keys) << "the steps never made the change";
    const int32_t key = c.from + i * c.step;
    if (c.insert) {
      insert(key);
    } else {
      ASSERT_FALSE(model.empty());
      auto place = model.lower_bound(key);
      if (place == model.end()) place = model.begin();
      tree.erase(place->first);
      model.erase(place);
    }
    agree("after a step");
  }
  if (c.change == Change::kNone) {
    ASSERT_TRUE(same_restructuring(before, tree.restructuring())) << "a step changed a node";
  }
  if (c.change == Change::kEmptied) {
    for (int32_t i = 0; i < c.keys; ++i) insert(1000 * i);
  }

  EXPECT_EQ(tree.hinted(c.inserted), c.holds);
  const uint64_t splits = tree.restructuring().leaf_splits;
  insert(c.inserted);
  EXPECT_EQ(tree.restructuring().leaf_splits > splits, c.splits);
  agree("after the insertion");
  ASSERT_NE(tree.find(c.inserted), nullptr);
  EXPECT_EQ(tree.find(c.inserted)->total, stamp);
  EXPECT_FALSE(tree.hinted(c.inserted) && c.splits) << "a split left the hint standing";
}

// An insertion takes the descent that a walk for its key left while no
// inner node, root or height has changed since, and its own after any
// such change, as after a walk for another key; either way the tree ends
// as a map does. The stale cases change the nodes above the walked key,
// so that an insertion through its old descent lands in the wrong leaf.
TEST(LevelTree, AnInsertionTakesTheWalkAheadOfItWhileItHolds) {
  const bool in = true;
  const bool out = false;
  const HintCase cases[] = {
      {"nothing between", 200, 55500, -1, in, 0, 0, Change::kNone, 0, 55500, true, false},
      {"the walk's own leaf gains an entry", 200, 55500, -1, in, 55700, 1, Change::kNone, 1, 55500,
       true, true},
      {"another leaf gains and loses entries", 200, 55500, -1, in, 120100, 1, Change::kNone, 1,
       55500, true, false},
      {"the walk's leaf loses an entry", 200, 55500, -1, out, 56000, 1, Change::kNone, 1, 55500,
       true, false},
      {"the older of two walks", 200, 55500, 90500, in, 0, 0, Change::kNone, 0, 55500, true, false},
      {"the newer of two walks", 200, 55500, 90500, in, 0, 0, Change::kNone, 0, 90500, true, false},
      {"another key", 200, 55500, -1, in, 0, 0, Change::kNone, 0, 55600, false, false},
      {"a key of the first leaf, which needs no walk", 200, 500, -1, in, 0, 0, Change::kNone, 0,
       500, false, false},
      {"a leaf splits", 200, 55500, -1, in, 55501, 1, Change::kLeafSplit, 0, 55500, false, false},
      {"a leaf merges", 200, 55500, -1, out, 55000, 0, Change::kLeafMerge, 0, 55500, false, false},
      {"a leaf shares", 200, 55500, -1, out, 55000, 0, Change::kLeafShare, 0, 55500, false, false},
      {"an inner node splits", 200, 55500, -1, in, 55501, 1, Change::kInnerSplit, 0, 55500, false,
       false},
      {"an inner node merges", 200, 55500, -1, out, 50000, 0, Change::kInnerMerge, 0, 55500, false,
       false},
      {"an inner node shares", 200, 55500, -1, out, 50000, 0, Change::kInnerShare, 0, 55500, false,
       false},
      {"the root grows", 200, 55500, -1, in, 55501, 1, Change::kRootGrows, 0, 55500, false, false},
      {"the root shrinks", 200, 55500, -1, out, 0, 0, Change::kRootShrinks, 0, 55500, false, false},
      {"the tree empties and fills again", 200, 55500, -1, out, 0, 0, Change::kEmptied, 0, 55500,
       false, false},
      {"a root leaf empties and fills again", 2, 1500, -1, out, 0, 0, Change::kEmptied, 0, 1500,
       false, false},
  };
  for (const auto& c : cases) check_hint(c);
}

// Random insertions and erasures, each insertion walked for one or two
// operations ahead as the message loop walks, to its lowest inner node and
// to its leaf, and walks for keys that never come: the tree must end each
// operation as a map does, and the insertions must take a walk's descent
// often and their own often.
template <typename Compare>
void run_walked_ahead(const Making& making, uint32_t seed) {
  SCOPED_TRACE(::testing::Message()
               << "leaf slots " << making.leaf_slots << ", inner slots " << making.inner_slots
               << ", seed " << seed << ", ascending " << Compare{}(1, 2));
  NodePool pool;
  LevelTree<Level, Compare> tree(making.pooled ? &pool : nullptr, making.leaf_slots,
                                 making.inner_slots);
  std::map<int32_t, int64_t, Compare> model;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> in_range(-3000, 3000);
  // The operations to come: a key, and whether it is inserted.
  std::vector<std::pair<int32_t, bool>> ahead;
  int64_t stamp = 0;
  int hinted = 0;
  int unhinted = 0;
  for (int op = 0; op < 20000; ++op) {
    const int lead = 1 + static_cast<int>(random() % 2);
    while (ahead.size() < static_cast<size_t>(lead) + 1) {
      const int32_t key = in_range(random);
      const bool insert = random() % 100 < (model.size() < 1500 ? 65u : 40u);
      ahead.emplace_back(key, insert);
      // The loop's walk to an inner node, a message before its walk to the
      // leaf, changes nothing either.
      tree.prefetch_path(key);
      tree.prefetch(insert ? key : in_range(random));
    }
    const auto [key, insert] = ahead.front();
    ahead.erase(ahead.begin());
    if (insert) {
      const bool first_leaf = !model.empty() && !Compare{}(tree.first_key(), key);
      if (!first_leaf) ++(tree.hinted(key) ? hinted : unhinted);
      Level& level = tree.find_or_insert(key);
      const auto [place, added] = model.try_emplace(key, 0);
      ASSERT_EQ(level.total, place->second) << "insertion of " << key;
      level.total = place->second = ++stamp;
    } else if (!model.empty()) {
      auto place = model.lower_bound(key);
      if (place == model.end()) place = model.begin();
      tree.erase(place->first);
      model.erase(place);
    }
    if (op % 13 == 0) {
      ASSERT_EQ(tree.check(), "") << "after operation " << op;
      ASSERT_EQ(contents(tree), contents_of_map(model));
    }
  }
  ASSERT_EQ(tree.check(), "");
  ASSERT_EQ(contents(tree), contents_of_map(model));
  EXPECT_GT(hinted, 500);
  EXPECT_GT(unhinted, 500);
}

TEST(LevelTree, WalksAheadOfInsertionsLeaveTheTreeAsAMapIs) {
  const Making makings[] = {{false, 3, 3}, {true, 4, 5}, {false, 8, 32}};
  for (const Making& making : makings) {
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      run_walked_ahead<std::less<int32_t>>(making, seed);
      run_walked_ahead<std::greater<int32_t>>(making, seed);
    }
  }
}

// Trees built by the test peer, for the check's own tests: the node sizes
// the book uses, with the slots each case allows.
using AuditTree = LevelTree<Level, std::less<int32_t>>;

// A leaf of `count` keys from `first` on, 10 apart.
TreeShape leaf_of(int count, int32_t first) {
  TreeShape leaf;
  for (int i = 0; i < count; ++i) leaf.keys.push_back(first + 10 * i);
  return leaf;
}

// An inner node over `count` leaves of `per_leaf` keys each, the keys
// ascending from `first` on.
TreeShape node_of_leaves(int count, int per_leaf, int32_t first) {
  TreeShape node;
  for (int i = 0; i < count; ++i) node.children.push_back(leaf_of(per_leaf, first + 100 * i));
  return node;
}

TreeShape node_of(std::vector<TreeShape> children) {
  return TreeShape{{}, std::move(children)};
}

// The keys of the leaves of `shape`, in order.
std::vector<int32_t> keys_of(const TreeShape& shape) {
  std::vector<int32_t> keys = shape.keys;
  for (const TreeShape& child : shape.children) {
    const std::vector<int32_t> below = keys_of(child);
    keys.insert(keys.end(), below.begin(), below.end());
  }
  return keys;
}

// Each case builds a sound tree (or none), breaks one thing a faulty split,
// merge, share, shift or node supply could leave wrong, and expects check()
// to name that fault.
TEST(LevelTree, TheCheckNamesEachBrokenInvariant) {
  // Leaves [10 20 30] [40 50 60] [70 80 90] under separators 30 and 60.
  const TreeShape three = node_of({leaf_of(3, 10), leaf_of(3, 40), leaf_of(3, 70)});
  // With three slots a node: leaves [10 20] [30 40] under separator 20 and
  // [50 60] [70 80] under 60, the two nodes under the root's 40.
  const TreeShape two_levels = node_of(
      {node_of({leaf_of(2, 10), leaf_of(2, 30)}), node_of({leaf_of(2, 50), leaf_of(2, 70)})});
  using Peer = LevelTreeTestPeer;
  const struct {
    const char* name;
    const TreeShape* shape;  // nullptr: the tree stays empty
    int slots;               // of leaves and inner nodes alike; 0 for all they have
    void (*breaks)(AuditTree&);
    const char* fault;
  } cases[] = {
      {"an empty tree that counts an entry", nullptr, 0, [](AuditTree& t) { Peer::size(t) = 1; },
       "an empty tree holds nodes or counts entries"},
      {"an empty tree that keeps its first leaf", nullptr, 0,
       [](AuditTree& t) { Peer::first(t) = Peer::spare_leaf(t); },
       "an empty tree holds nodes or counts entries"},
      {"an empty tree with a height", nullptr, 0, [](AuditTree& t) { Peer::height(t) = 1; },
       "an empty tree holds nodes or counts entries"},
      {"an empty tree that counts a live leaf", nullptr, 0,
       [](AuditTree& t) { Peer::live_leaves(t) = 1; },
       "an empty tree holds nodes or counts entries"},
      {"an empty tree that counts a live inner node", nullptr, 0,
       [](AuditTree& t) { Peer::live_inners(t) = 1; },
       "an empty tree holds nodes or counts entries"},
      {"a size one above the entries", &three, 0, [](AuditTree& t) { ++Peer::size(t); },
       "size is off"},
      {"a size one below the entries", &three, 0, [](AuditTree& t) { --Peer::size(t); },
       "size is off"},
      {"the last leaf chained on to the first", &three, 0,
       [](AuditTree& t) { Peer::leaf(t, 2)->next = Peer::leaf(t, 0); },
       "the leaf chain runs past the last leaf"},
      {"a live leaf counted that the tree does not hold", &three, 0,
       [](AuditTree& t) { ++Peer::live_leaves(t); }, "live node counts are off"},
      {"a live inner node counted that the tree does not hold", &three, 0,
       [](AuditTree& t) { ++Peer::live_inners(t); }, "live node counts are off"},
      {"five spare leaves", &three, 0, [](AuditTree& t) { Peer::reserve(t, 5, 0); },
       "too many spare nodes"},
      {"five spare inner nodes", &three, 0, [](AuditTree& t) { Peer::reserve(t, 0, 5); },
       "too many spare nodes"},
      {"a chain that skips a leaf", &three, 0,
       [](AuditTree& t) { Peer::leaf(t, 0)->next = Peer::leaf(t, 2); },
       "the leaf chain skips or repeats a leaf"},
      {"a chain that repeats a leaf", &three, 0,
       [](AuditTree& t) { Peer::leaf(t, 1)->next = Peer::leaf(t, 1); },
       "the leaf chain skips or repeats a leaf"},
      {"a first leaf that is the second", &three, 0,
       [](AuditTree& t) { Peer::first(t) = Peer::leaf(t, 1); },
       "the leaf chain skips or repeats a leaf"},
      {"a key in a leaf's first free slot", &three, 0,
       [](AuditTree& t) { Peer::leaf(t, 1)->keys[3] = 65; }, "a leaf's free slot is not padded"},
      {"a key in a leaf's last slot", &three, 3,
       [](AuditTree& t) {
         auto& keys = Peer::leaf(t, 1)->keys;
         keys[std::size(keys) - 1] = 65;
       },
       "a leaf's free slot is not padded"},
      {"a leaf key at the separator before it", &three, 0,
       [](AuditTree& t) { Peer::leaf(t, 1)->keys[0] = 30; },
       "a leaf key is outside its separators"},
      {"a leaf key past the separator after it", &three, 0,
       [](AuditTree& t) { Peer::leaf(t, 0)->keys[2] = 35; },
       "a leaf key is outside its separators"},
      {"a key of the last leaf before the last separator", &three, 0,
       [](AuditTree& t) { Peer::leaf(t, 2)->keys[0] = 55; },
       "a leaf key is outside its separators"},
      {"a leaf's keys out of order", &three, 0,
       [](AuditTree& t) { std::swap(Peer::leaf(t, 1)->keys[0], Peer::leaf(t, 1)->keys[1]); },
       "a leaf's keys are out of order"},
      {"a leaf key twice", &three, 0, [](AuditTree& t) { Peer::leaf(t, 1)->keys[1] = 40; },
       "a leaf's keys are out of order"},
      {"a key in an inner node's first free slot", &three, 0,
       [](AuditTree& t) { Peer::inner(t, {})->keys[2] = 100; },
       "an inner node's free slot is not padded"},
      {"a key in an inner node's last slot", &three, 3,
       [](AuditTree& t) {
         auto& keys = Peer::inner(t, {})->keys;
         keys[std::size(keys) - 1] = 100;
       },
       "an inner node's free slot is not padded"},
      {"a separator past its parent's after it", &two_levels, 3,
       [](AuditTree& t) { Peer::inner(t, {0})->keys[0] = 45; },
       "a separator is outside its parent's separators"},
      {"a separator at its parent's before it", &two_levels, 3,
       [](AuditTree& t) { Peer::inner(t, {1})->keys[0] = 40; },
       "a separator is outside its parent's separators"},
      {"separators out of order", &three, 0,
       [](AuditTree& t) { std::swap(Peer::inner(t, {})->keys[0], Peer::inner(t, {})->keys[1]); },
       "separators are out of order"},
      {"a separator twice", &three, 0, [](AuditTree& t) { Peer::inner(t, {})->keys[1] = 30; },
       "separators are out of order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuditTree tree(nullptr, c.slots == 0 ? 8 : c.slots, c.slots == 0 ? 32 : c.slots);
    if (c.shape != nullptr) {
      ASSERT_TRUE(LevelTreeTestPeer::build(tree, *c.shape));
      // A tree the operations work on: every key found where it was put.
      const std::vector<int32_t> keys = keys_of(*c.shape);
      ASSERT_EQ(tree.size(), keys.size());
      for (const int32_t key : keys) ASSERT_NE(tree.find(key), nullptr) << key;
    }
    ASSERT_EQ(tree.check(), "");
    c.breaks(tree);
    EXPECT_EQ(tree.check(), c.fault);
  }
  // Four spares of each kind are as many as a tree may keep.
  AuditTree spares;
  ASSERT_TRUE(LevelTreeTestPeer::build(spares, three));
  LevelTreeTestPeer::reserve(spares, 4, 4);
  EXPECT_EQ(spares.check(), "");
}

// check() must hold every node to the bounds worked out here from its slots,
// not to any the tree itself keeps: for every slot count the book's trees
// allow, a node one short of its least fill, or one past its slots, is
// named, and a node at either end passes; below the root and at it.
TEST(LevelTree, TheCheckHoldsEachNodeToTheBoundsOfItsSlots) {
  const auto expect_check = [](AuditTree& tree, const TreeShape& shape, bool sound,
                               const char* fault) {
    ASSERT_TRUE(LevelTreeTestPeer::build(tree, shape));
    EXPECT_EQ(tree.check(), sound ? "" : fault);
  };
  for (int slots = 3; slots <= 8; ++slots) {
    const int least = least_entries(slots);
    for (const int fill : {least - 1, least, slots, slots + 1}) {
      if (fill > 8) continue;
      SCOPED_TRACE(::testing::Message() << slots << " leaf slots, a leaf of " << fill);
      const bool sound = fill >= least && fill <= slots;
      AuditTree tree(nullptr, slots, 3);
      expect_check(tree, node_of({leaf_of(fill, 10), leaf_of(least, 1000)}), sound,
                   "a leaf's fill is off");
      AuditTree second(nullptr, slots, 3);
      expect_check(second, node_of({leaf_of(slots, 10), leaf_of(fill, 1000)}), sound,
                   "a leaf's fill is off");
    }
    for (const int fill : {0, 1, slots, slots + 1}) {
      if (fill > 8) continue;
      SCOPED_TRACE(::testing::Message() << slots << " leaf slots, a root leaf of " << fill);
      AuditTree tree(nullptr, slots, 3);
      expect_check(tree, leaf_of(fill, 10), fill >= 1 && fill <= slots, "a leaf's fill is off");
    }
  }
  for (int slots = 3; slots <= 32; ++slots) {
    const int least = least_children(slots);
    for (const int fill : {least - 1, least, slots + 1, slots + 2}) {
      if (fill > 33) continue;
      SCOPED_TRACE(::testing::Message() << slots << " inner slots, a node of " << fill);
      const bool sound = fill >= least && fill <= slots + 1;
      AuditTree tree(nullptr, 3, slots);
      expect_check(tree, node_of({node_of_leaves(fill, 2, 0), node_of_leaves(least, 2, 100000)}),
                   sound, "an inner node's fill is off");
      AuditTree second(nullptr, 3, slots);
      expect_check(second,
                   node_of({node_of_leaves(slots + 1, 2, 0), node_of_leaves(fill, 2, 100000)}),
                   sound, "an inner node's fill is off");
    }
    for (const int fill : {1, 2, slots + 1, slots + 2}) {
      if (fill > 33) continue;
      SCOPED_TRACE(::testing::Message() << slots << " inner slots, a root of " << fill);
      AuditTree tree(nullptr, 3, slots);
      expect_check(tree, node_of_leaves(fill, 2, 0), fill >= 2 && fill <= slots + 1,
                   "an inner node's fill is off");
    }
  }
}

// A free slot holds the last int32 in the tree's own order: the bids' pad is
// the asks' first key, and the other way round.
TEST(LevelTree, TheCheckPadsInTheTreesOwnOrder) {
  LevelTree<Level, std::greater<int32_t>> bids;
  ASSERT_TRUE(LevelTreeTestPeer::build(bids, TreeShape{{30, 20, 10}, {}}));
  ASSERT_EQ(bids.check(), "");
  LevelTreeTestPeer::leaf(bids, 0)->keys[3] = kMax;
  EXPECT_EQ(bids.check(), "a leaf's free slot is not padded");

  AuditTree asks;
  ASSERT_TRUE(LevelTreeTestPeer::build(asks, TreeShape{{10, 20, 30}, {}}));
  ASSERT_EQ(asks.check(), "");
  LevelTreeTestPeer::leaf(asks, 0)->keys[3] = kMin;
  EXPECT_EQ(asks.check(), "a leaf's free slot is not padded");

  // Keys in the other tree's order are out of order in this one.
  LevelTree<Level, std::greater<int32_t>> ascending;
  ASSERT_TRUE(LevelTreeTestPeer::build(ascending, TreeShape{{10, 20, 30}, {}}));
  EXPECT_EQ(ascending.check(), "a leaf's keys are out of order");
}

}  // namespace
