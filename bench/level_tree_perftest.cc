// LevelTree against std::map, and its node sizes against each other, on
// two patterns: keys spread over the whole int32 range with about a
// million live (the wide shape's book), and a few dozen keys near a moving
// best (a market's); and the default tree and the map on an adversary's
// cycle in one leaf. Each iteration is a fixed batch of operations and the
// iteration counts are fixed, so a run under callgrind is repeatable:
//   valgrind --tool=callgrind --cache-sim=yes --toggle-collect='*run_batch*'
//       build/release/bench/level_tree_perftest --benchmark_filter=BM_Wide<Map>
// counts the batches alone, without building the first tree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "book/level_tree.h"

namespace {

struct Level {
  int64_t total = 0;
  const void* head = nullptr;
  const void* tail = nullptr;
};

constexpr int kBatch = 1000;

// The same few calls on a std::map, so both run one driver.
template <typename Compare>
class MapSide {
 public:
  Level* find(int32_t key) {
    const auto place = map_.find(key);
    return place == map_.end() ? nullptr : &place->second;
  }
  Level& find_or_insert(int32_t key) { return map_[key]; }
  void erase(int32_t key) { map_.erase(key); }
  void erase_first() { map_.erase(map_.begin()); }
  int32_t first_key() const { return map_.begin()->first; }
  bool empty() const { return map_.empty(); }

 private:
  std::map<int32_t, Level, Compare> map_;
};

template <int kLeaf, int kInner>
struct Tree {
  template <typename Compare>
  using Side = LevelTree<Level, Compare, kLeaf, kInner>;
};
struct Map {
  template <typename Compare>
  using Side = MapSide<Compare>;
};

// Wide: a third each of inserts of new random keys, finds of live keys and
// erases of live keys, so the live count stays where it started.
template <typename Side>
struct WideState {
  Side side;
  std::vector<int32_t> live;
  std::mt19937 random{12345};
};

template <typename Side>
[[gnu::noinline]] int64_t run_batch_wide(WideState<Side>& s) {
  int64_t seen = 0;
  for (int op = 0; op < kBatch; ++op) {
    const uint32_t roll = s.random();
    const size_t at = (roll >> 2) % s.live.size();
    switch (roll & 3) {
      case 0:
      case 1: {
        Level* level = s.side.find(s.live[at]);
        seen += level->total;
        level->total += 1;
        break;
      }
      case 2: {
        // A live key's total is never 0, so a repeated key is filed once.
        const auto key = static_cast<int32_t>(s.random());
        Level& level = s.side.find_or_insert(key);
        if (level.total == 0) s.live.push_back(key);
        level.total += 1;
        break;
      }
      default:
        if (s.live.size() < 2) break;
        s.side.erase(s.live[at]);
        s.live[at] = s.live.back();
        s.live.pop_back();
        break;
    }
  }
  return seen;
}

template <typename Kind>
void BM_Wide(benchmark::State& state) {
  using Side = typename Kind::template Side<std::less<int32_t>>;
  WideState<Side> s;
  const auto live = static_cast<size_t>(state.range(0));
  while (s.live.size() < live) {
    const auto key = static_cast<int32_t>(s.random());
    if (s.side.find(key) != nullptr) continue;
    s.side.find_or_insert(key).total = 1;
    s.live.push_back(key);
  }
  for (auto _ : state) benchmark::DoNotOptimize(run_batch_wide(s));
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Market: a bid side whose best wanders by a tick or two; orders rest
// within 30 ticks of it, sweeps take the best level, cancels empty a level
// behind it.
template <typename Side>
struct MarketState {
  Side side;
  int32_t best = 100000;
  std::mt19937 random{777};
};

template <typename Side>
[[gnu::noinline]] int64_t run_batch_market(MarketState<Side>& s) {
  int64_t seen = 0;
  for (int op = 0; op < kBatch; ++op) {
    const uint32_t roll = s.random();
    s.best += static_cast<int32_t>(roll % 5) - 2;
    const int32_t key = s.best - static_cast<int32_t>((roll >> 3) % 30);
    switch ((roll >> 8) % 8) {
      case 0:
      case 1:
      case 2:
        s.side.find_or_insert(key).total += 1;
        break;
      case 3:
      case 4:
        if (Level* level = s.side.find(key)) seen += level->total;
        break;
      case 5:
        if (!s.side.empty()) {
          seen += s.side.first_key();
          s.side.erase_first();
        }
        break;
      default:
        if (s.side.find(key) != nullptr) s.side.erase(key);
        break;
    }
  }
  return seen;
}

template <typename Kind>
void BM_Market(benchmark::State& state) {
  MarketState<typename Kind::template Side<std::greater<int32_t>>> s;
  for (auto _ : state) benchmark::DoNotOptimize(run_batch_market(s));
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// The adversary's cycle: three keys inserted into one leaf, then erased,
// in a tree of 49126 keys inserted in ascending order, which leaves every
// inner node on the last path full and the last leaf 3 entries short of a
// split (see the cycle's test in tests/level_tree_test.cc). Argument 0 runs
// the cycle after the last key, 1 the control: the same inside the leaf
// before, which holds 5 entries and neither splits nor runs short, after
// one cycle after the last key, so that both run over a tree of the same
// height where that cycle's split leaves a new root. Made for the 8 and 32
// slots of the default tree.
constexpr int32_t kCycleKeys = 49126;
constexpr int kCycles = kBatch / 6;

template <typename Side>
struct CycleState {
  Side side;
  int32_t base = 0;  // the cycle's keys are the three after it
};

template <typename Side>
int64_t cycle_once(Side& side, int32_t base) {
  int64_t seen = 0;
  for (int32_t key = base + 1; key <= base + 3; ++key) side.find_or_insert(key).total += 1;
  for (int32_t key = base + 1; key <= base + 3; ++key) {
    seen += side.find(key)->total;
    side.erase(key);
  }
  return seen;
}

template <typename Side>
[[gnu::noinline]] int64_t run_batch_cycle(CycleState<Side>& s) {
  int64_t seen = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) seen += cycle_once(s.side, s.base);
  return seen;
}

template <typename Kind>
void BM_Cycle(benchmark::State& state) {
  CycleState<typename Kind::template Side<std::less<int32_t>>> s;
  for (int32_t i = 0; i < kCycleKeys; ++i) s.side.find_or_insert(10 * i).total = 1;
  const int32_t last = 10 * (kCycleKeys - 1);
  s.base = last;
  if (state.range(0) != 0) {
    cycle_once(s.side, last);
    s.base = 10 * (kCycleKeys - 9);
  }
  for (auto _ : state) benchmark::DoNotOptimize(run_batch_cycle(s));
  state.SetItemsProcessed(state.iterations() * kCycles * 6);
}

#define MATCHER_TREE_BENCH(kind)       \
  BENCHMARK_TEMPLATE(BM_Wide, kind)    \
      ->Arg(1 << 20)                   \
      ->Iterations(1000)               \
      ->Unit(benchmark::kMicrosecond); \
  BENCHMARK_TEMPLATE(BM_Market, kind)->Iterations(3000)->Unit(benchmark::kMicrosecond)

using Tree8x16 = Tree<8, 16>;
using Tree8x32 = Tree<8, 32>;
using Tree16x16 = Tree<16, 16>;
using Tree16x32 = Tree<16, 32>;
using Tree32x32 = Tree<32, 32>;
using Tree16x64 = Tree<16, 64>;
using Tree32x64 = Tree<32, 64>;
using Tree64x64 = Tree<64, 64>;
MATCHER_TREE_BENCH(Map);
MATCHER_TREE_BENCH(Tree8x16);
MATCHER_TREE_BENCH(Tree8x32);
MATCHER_TREE_BENCH(Tree16x16);
MATCHER_TREE_BENCH(Tree16x32);
MATCHER_TREE_BENCH(Tree32x32);
MATCHER_TREE_BENCH(Tree16x64);
MATCHER_TREE_BENCH(Tree32x64);
MATCHER_TREE_BENCH(Tree64x64);
BENCHMARK_TEMPLATE(BM_Cycle, Map)->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Cycle, Tree8x32)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
