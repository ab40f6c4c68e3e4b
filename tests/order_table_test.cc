#include "order_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

// The tests' hands inside the table, to break the bookkeeping fault() walks:
// the ring's and the index's cells and counts, the range of ids moved to
// the index, and the slot put() holds.
struct OrderTableTestPeer {
  static constexpr uint32_t kEmpty = OrderTable::kEmpty;
  static uint32_t* ring(OrderTable& table) { return table.ring_; }
  static uint32_t* index(OrderTable& table) { return table.index_cells_; }
  static size_t index_cells(const OrderTable& table) { return table.index_mask_ + 1; }
  static size_t& index_count(OrderTable& table) { return table.index_count_; }
  static int32_t& oldest_indexed(OrderTable& table) { return table.oldest_indexed_; }
  static int32_t& newest_indexed(OrderTable& table) { return table.newest_indexed_; }
  static Order*& pending(OrderTable& table) { return table.pending_; }
  // Where the ring's and the index's cells lie and whether they asked for
  // huge pages.
  struct Placed {
    uintptr_t address;
    size_t bytes;
    bool huge;
  };
  static Placed ring_storage(const OrderTable& table) { return placed(table.ring_storage_); }
  static Placed index_storage(const OrderTable& table) { return placed(table.index_storage_); }
  // The storage that holds the chunk `chunk` starts, which must be one.
  static Placed block_of(const OrderTable& table, const Order* chunk) {
    const auto at = reinterpret_cast<uintptr_t>(chunk);
    for (const OrderTable::Storage& block : table.blocks_) {
      const Placed p = placed(block);
      if (at >= p.address && at < p.address + p.bytes) return p;
    }
    return {0, 0, false};
  }
  static Placed placed(const OrderTable::Storage& storage) {
    return {reinterpret_cast<uintptr_t>(storage.get()), storage.bytes(), storage.huge()};
  }
  // The slot numbered `number` in the chunks, carved or not.
  static Order& slot(OrderTable& table, uint32_t number) { return table.slot(number); }
  // The index cell that holds `order`, or the index's size if none does.
  static size_t index_cell(const OrderTable& table, const Order& order) {
    size_t cell = 0;
    while (cell <= table.index_mask_ && table.index_cells_[cell] != order.slot) ++cell;
    return cell;
  }
  // Moves `order`, filed in the ring or the index, to the empty index cell
  // `cell`, as a move or a rebuild that lost its place would, the range of
  // ids moved to the index widened to it.
  static void refile(OrderTable& table, const Order& order, size_t cell) {
    uint32_t& ring_cell = table.ring_[static_cast<uint32_t>(order.id) & table.ring_mask_];
    if (ring_cell == order.slot) {
      ring_cell = kEmpty;
    } else {
      table.index_cells_[index_cell(table, order)] = kEmpty;
      --table.index_count_;
    }
    table.index_cells_[cell] = order.slot;
    ++table.index_count_;
    table.oldest_indexed_ = std::min(table.oldest_indexed_, order.id);
    table.newest_indexed_ = std::max(table.newest_indexed_, order.id);
  }
};

namespace {

// Any seed gives the same answers; a fixed one gives the same runs.
constexpr uint64_t kSeed = 0x5eed;

// Puts the order of message `id` and files it, as the loop does for one that
// rests.
Order& rest(OrderTable& table, int32_t id, int32_t quantity = 1, int32_t price = 10) {
  Order& order = table.put(id, quantity, price);
  table.keep(order);
  return order;
}

// Finishes `order` as the book does, then hands it back.
void finish(OrderTable& table, Order& order) {
  order.quantity = 0;
  table.release(order);
}

TEST(OrderTableTest, OnlyRestingOrdersAreFound) {
  // Four-slot chunks, a two-cell first index.
  OrderTable table(kSeed, OrderTable::Shape::small(2, 1));
  EXPECT_EQ(table.find(0), nullptr);  // before anything is allocated
  Order& a = rest(table, 0, 5, 10);
  // An order that does not rest leaves its slot to the next one.
  Order& filled_on_arrival = table.put(1, 3, 11);
  filled_on_arrival.quantity = 0;
  Order& negative = table.put(2, -4, 12);
  EXPECT_EQ(&negative, &filled_on_arrival);
  Order& c = table.put(3, 2, 13);
  EXPECT_EQ(&c, &negative);
  table.keep(c);
  for (const int32_t id : {1, 2, 4, -1, 1 << 30, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(table.find(id), nullptr) << id;
  }
  EXPECT_EQ(table.find(0), &a);
  EXPECT_EQ(table.find(3), &c);
  EXPECT_EQ(table.find(3)->price, 13);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.slots_held(), 2u);
  EXPECT_EQ(table.fault(), "");

  // A finished order's entry and slot go; its slot serves the next order.
  finish(table, a);
  EXPECT_EQ(table.find(0), nullptr);
  EXPECT_EQ(table.find(3), &c);
  EXPECT_EQ(&table.put(5, 1, 14), &a);
  EXPECT_EQ(table.slots_held(), 2u);
  EXPECT_EQ(table.fault(), "");
}

// The table against a map on random rests and releases, with a first index
// of two cells and ids that often lie a power of two apart, so that runs of
// entries form, grow and are broken by removals; with a ring of four cells,
// orders move to the index all the time; with a ring of four cells that
// may grow to 64, the ring grows while orders move; and with the default
// ring, orders move only where the ids lie far apart.
TEST(OrderTableTest, AgreesWithAMapThroughGrowthAndRemovals) {
  struct Ring {
    int bits;
    int max_bits;
  };
  for (const Ring ring :
       {Ring{2, 2}, Ring{2, 6}, Ring{OrderTable::kDefaultRingBits, OrderTable::kMaxRingBits}})
    for (const int stride : {1, 3, 1024, 1 << 16}) {
      SCOPED_TRACE(testing::Message() << "ring bits " << ring.bits << " to " << ring.max_bits
                                      << ", stride " << stride);
      OrderTable table(kSeed, {3, 1, ring.bits, ring.max_bits});
      std::map<int32_t, Order*> model;
      std::mt19937 rng(static_cast<uint32_t>(stride));
      size_t peak = 0;
      int32_t next_id = 0;
      for (int step = 0; step < 6000; ++step) {
        // Rests outnumber releases early on, then the book drains.
        const bool add = model.empty() || rng() % 100 < (step < 3000 ? 60u : 35u);
        if (add) {
          next_id += stride * static_cast<int32_t>(1 + rng() % 2);
          model[next_id] = &rest(table, next_id, 1 + static_cast<int32_t>(rng() % 9), next_id % 7);
        } else {
          auto it = model.begin();
          std::advance(it, static_cast<long>(rng() % model.size()));
          finish(table, *it->second);
          model.erase(it);
        }
        peak = std::max(peak, model.size());
        ASSERT_EQ(table.size(), model.size());
        if (step % 97 == 0) {
          ASSERT_EQ(table.fault(), "") << "step " << step;
        }
      }
      for (const auto& [id, order] : model) {
        ASSERT_EQ(table.find(id), order) << id;
        EXPECT_EQ(order->id, id);
        EXPECT_EQ(table.find(id + 1), nullptr);
      }
      size_t visited = 0;
      table.for_each([&](const Order& order) {
        ++visited;
        EXPECT_EQ(model.at(order.id), &order);
      });
      EXPECT_EQ(visited, model.size());
      // A slot per order resting at the peak, and one that put() may hold.
      EXPECT_LE(table.slots_held(), peak + 1);
      EXPECT_EQ(table.fault(), "");
    }
}

// Memory follows the orders resting at once, however far apart their ids
// lie: one order in every 4096 messages, and orders at both ends of the
// range of message numbers.
TEST(OrderTableTest, MemoryFollowsTheRestingOrdersNotTheIds) {
  OrderTable table(kSeed);
  std::vector<Order*> resting;
  for (int32_t run = 0; run < 4096; ++run) {
    resting.push_back(&rest(table, run * 4096 + 4095));
    if (resting.size() > 3) {
      finish(table, *resting.front());
      resting.erase(resting.begin());
    }
  }
  EXPECT_EQ(table.slots_held(), 4u);
  rest(table, INT32_MAX - 1);
  rest(table, INT32_MAX);
  EXPECT_NE(table.find(INT32_MAX), nullptr);
  EXPECT_NE(table.find(INT32_MAX - 1), nullptr);
  EXPECT_NE(table.find(16773119), nullptr);
  EXPECT_EQ(table.find(4095), nullptr);
  // One chunk of slots, the ring and the first index.
  EXPECT_LE(table.bytes_held(), (sizeof(Order) << OrderTable::kDefaultChunkBits) +
                                    (4u << OrderTable::kDefaultRingBits) +
                                    (4u << OrderTable::kDefaultIndexBits) + 64);
  EXPECT_EQ(table.fault(), "");
}

// An order still resting when a later id takes its ring cell is found in
// the index, and an id whose cell holds another order names nothing.
TEST(OrderTableTest, AnOrderThatOutlivesItsRingCellIsStillFound) {
  OrderTable table(kSeed, {2, 1, 2, 2});  // a ring of four cells that never grows
  Order& old = rest(table, 1, 5, 10);
  // 1, 5, 9 and 13 share a cell: 5 moves 1 to the index, and 9, which
  // never rests, moves 5.
  Order& same_cell = rest(table, 5, 6, 11);
  Order& filled = table.put(9, 3, 12);
  filled.quantity = 0;
  EXPECT_EQ(table.find(1), &old);
  EXPECT_EQ(table.find(5), &same_cell);
  for (const int32_t id : {9, 13, 2, -3}) EXPECT_EQ(table.find(id), nullptr) << id;
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.fault(), "");
  // The order in the index goes from there, and its slot serves the next.
  finish(table, old);
  EXPECT_EQ(table.find(1), nullptr);
  EXPECT_EQ(table.find(5), &same_cell);
  EXPECT_EQ(table.fault(), "");
  Order& next = rest(table, 13, 1, 13);
  EXPECT_EQ(table.find(13), &next);
  EXPECT_EQ(table.find(5), &same_cell);
  finish(table, same_cell);
  finish(table, next);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(5), nullptr);
  EXPECT_EQ(table.find(13), nullptr);
  EXPECT_EQ(table.fault(), "");
}

// A book that holds as many orders as a quarter of the ring's cells
// grows the ring rather than move its older orders to the index, no
// further than 8 cells an order and the ring's limit; past the limit,
// orders move.
TEST(OrderTableTest, ALargeBookGrowsTheRingUpToItsLimit) {
  OrderTable table(kSeed, {2, 1, 2, 6});  // a ring of 4 cells that may grow to 64
  std::vector<Order*> resting;
  resting.reserve(100);
  // An order that finds its cell taken grows the ring while the table holds
  // a quarter as many orders as the ring has cells, to as many cells as 8 an
  // order allows: the fifth order finds 4 filed and makes 32 cells, the
  // 33rd finds 32 and doubles the ring to its limit, so the first 64 fit
  // without a move; past the limit, each later order moves the one in its
  // cell.
  for (int32_t id = 0; id < 4; ++id) resting.push_back(&rest(table, id, 1, id));
  EXPECT_EQ(table.ring_cells(), 4u);
  resting.push_back(&rest(table, 4, 1, 4));
  EXPECT_EQ(table.ring_cells(), 32u);
  EXPECT_EQ(table.fault(), "");
  for (int32_t id = 5; id < 33; ++id) resting.push_back(&rest(table, id, 1, id));
  EXPECT_EQ(table.ring_cells(), 64u);
  EXPECT_EQ(table.indexed(), 0u);
  EXPECT_EQ(table.fault(), "");
  for (int32_t id = 33; id < 64; ++id) resting.push_back(&rest(table, id, 1, id));
  EXPECT_EQ(table.ring_cells(), 64u);
  EXPECT_EQ(table.indexed(), 0u);
  for (int32_t id = 64; id < 100; ++id) resting.push_back(&rest(table, id, 1, id));
  EXPECT_EQ(table.ring_cells(), 64u);
  EXPECT_EQ(table.indexed(), 36u);
  EXPECT_EQ(table.size(), 100u);
  EXPECT_EQ(table.fault(), "");
  for (int32_t id = 0; id < 100; ++id) ASSERT_EQ(table.find(id), resting[static_cast<size_t>(id)]);
  for (const int32_t id : {100, 101, 164, -1}) EXPECT_EQ(table.find(id), nullptr) << id;
  for (Order* order : resting) finish(table, *order);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.fault(), "");

  // The ring grows no further than 8 cells an order held at once: 7 filed
  // when the 17th id finds its cell taken allow 56, so 16 cells double to
  // 32, each order in its cell of the doubled ring; the slot put() holds
  // for the 17th is not one of them, or they would allow 64.
  OrderTable doubles(kSeed, {2, 1, 4, 8});  // 16 cells, up to 256
  std::vector<Order*> seven;
  seven.reserve(8);
  for (int32_t id = 0; id < 7; ++id) seven.push_back(&rest(doubles, id));
  for (int32_t id = 7; id < 16; ++id) doubles.put(id, 1, 10);  // none of these rests
  seven.push_back(&rest(doubles, 16));
  EXPECT_EQ(doubles.ring_cells(), 32u);
  EXPECT_EQ(doubles.indexed(), 0u);
  EXPECT_EQ(doubles.fault(), "");
  for (int32_t id = 0; id < 7; ++id) EXPECT_EQ(doubles.find(id), seven[static_cast<size_t>(id)]);
  EXPECT_EQ(doubles.find(16), seven[7]);

  // A small book never grows the ring: one order that stays while the
  // others come and go one at a time moves to the index when its cell is
  // claimed.
  OrderTable small(kSeed, {2, 1, 4, 6});  // 16 cells, up to 64
  Order& stays = rest(small, 0);
  Order* last = &rest(small, 1);
  for (int32_t id = 2; id < 100; ++id) {
    Order& next = rest(small, id);
    finish(small, *last);
    last = &next;
  }
  EXPECT_EQ(small.ring_cells(), 16u);
  EXPECT_EQ(small.indexed(), 1u);
  EXPECT_EQ(small.find(0), &stays);
  EXPECT_EQ(small.fault(), "");
}

// A ring or an index of at least a huge page lies on one and asks for huge
// pages, whether made at that size or grown to it; a smaller one asks for
// none, as a huge page would hold more than the cells.
TEST(OrderTableTest, RingsAndIndexesOfAHugePageOrMoreLieOnOne) {
  using Peer = OrderTableTestPeer;
  constexpr size_t kRingOnly = 0;  // no order moves to the index
  const struct {
    const char* name;
    OrderTable::Shape shape;
    int32_t orders;  // ids 0 up, all resting
    size_t ring_cells;
    size_t index_cells;
  } cases[] = {
      {"a ring of 1 MiB", {10, 13, 18, 18}, 1, size_t{1} << 18, kRingOnly},
      {"a ring of 2 MiB", {10, 13, 19, 19}, 1, size_t{1} << 19, kRingOnly},
      // The id a ring's length on finds 2^17 orders held, which allow
      // 2^20 cells.
      {"a ring grown to 4 MiB", {10, 13, 17, 20}, (1 << 17) + 1, size_t{1} << 20, kRingOnly},
      // A ring of 4 cells that never grows: every order past the fourth
      // moves one to the index.
      {"an index of 1 MiB", {10, 18, 2, 2}, 5, 4, size_t{1} << 18},
      {"an index of 2 MiB", {10, 19, 2, 2}, 5, 4, size_t{1} << 19},
      // The move after the 2^17th finds the index half full.
      {"an index doubled to 2 MiB", {10, 18, 2, 2}, 4 + (1 << 17) + 1, 4, size_t{1} << 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrderTable table(kSeed, c.shape);
    for (int32_t id = 0; id < c.orders; ++id) rest(table, id);
    ASSERT_EQ(table.ring_cells(), c.ring_cells);
    const Peer::Placed ring = Peer::ring_storage(table);
    const Peer::Placed index = Peer::index_storage(table);
    EXPECT_EQ(ring.bytes, c.ring_cells * sizeof(uint32_t));
    EXPECT_EQ(index.bytes, c.index_cells * sizeof(uint32_t));
    for (const Peer::Placed& cells : {ring, index}) {
      EXPECT_EQ(cells.huge, cells.bytes >= kHugePageBytes) << cells.bytes;
      if (cells.huge) {
        EXPECT_EQ(cells.address % kHugePageBytes, 0u);
      }
    }
    EXPECT_EQ(table.size(), static_cast<size_t>(c.orders));
    EXPECT_EQ(table.fault(), "");
  }
}

// The chunks carved before the slots add up to kHugeSlotsFrom are each of
// their own; every later one comes from a block on huge pages, which lies
// on a huge page, holds whole chunks and whole huge pages, and hands its
// chunks out in order, so that the slots touched are a prefix of it. Each
// order keeps what was written to its slot: no two overlap.
TEST(OrderTableTest, ChunksPastTheHugePageThresholdComeFromBlocksOnHugePages) {
  using Peer = OrderTableTestPeer;
  constexpr size_t kChunkSlots = size_t{1} << OrderTable::kDefaultChunkBits;
  constexpr size_t kChunkBytes = kChunkSlots * sizeof(Order);
  const size_t small_chunks = (OrderTable::kHugeSlotsFrom + kChunkBytes - 1) / kChunkBytes;
  const size_t chunks = small_chunks + 3 * (3 * kHugePageBytes / kChunkBytes);
  const auto orders = static_cast<int32_t>(chunks * kChunkSlots);
  OrderTable table(kSeed);
  for (int32_t id = 0; id < orders; ++id) rest(table, id, id % 1000 + 1, id);
  ASSERT_EQ(table.slots_held(), chunks * kChunkSlots);

  uintptr_t last_chunk = 0;
  std::vector<uintptr_t> huge_blocks;
  for (size_t c = 0; c < chunks; ++c) {
    const Order* const chunk = &Peer::slot(table, static_cast<uint32_t>(c * kChunkSlots));
    const auto at = reinterpret_cast<uintptr_t>(chunk);
    const Peer::Placed block = Peer::block_of(table, chunk);
    ASSERT_NE(block.bytes, 0u) << "chunk " << c << " lies in no block";
    ASSERT_EQ(block.huge, c >= small_chunks) << "chunk " << c;
    if (!block.huge) {
      EXPECT_EQ(block.address, at) << "chunk " << c;
      EXPECT_EQ(block.bytes, kChunkBytes) << "chunk " << c;
    } else if (block.address == at) {
      EXPECT_EQ(block.address % kHugePageBytes, 0u) << "chunk " << c;
      EXPECT_EQ(block.bytes % kHugePageBytes, 0u);
      EXPECT_EQ(block.bytes % kChunkBytes, 0u);
      huge_blocks.push_back(block.address);
    } else {
      EXPECT_EQ(at, last_chunk + kChunkBytes) << "chunk " << c;
    }
    last_chunk = at;
  }
  EXPECT_GE(huge_blocks.size(), 3u);
  for (int32_t id = 0; id < orders; ++id) {
    const Order* const order = table.find(id);
    ASSERT_NE(order, nullptr) << id;
    ASSERT_EQ(order->id, id);
    ASSERT_EQ(order->quantity, id % 1000 + 1);
    ASSERT_EQ(order->price, id);
    ASSERT_EQ(order->slot, static_cast<uint32_t>(id));
  }
}

// An input that knows the index's hash (here, through a fixed seed) and
// rests exactly the ids that share one home cell cannot make a lookup
// long: once a run would pass kMaxDisplacement the index rebuilds under
// fresh tables, and every lookup, of a resting order or of an id in the
// middle of the range that names none, reads at most kMaxDisplacement + 1
// cells. Ids outside the range ever moved to the index read none.
TEST(OrderTableTest, ACrowdedHomeCellCannotMakeALookupLong) {
  // A ring of four cells that never grows, so that every order moves to the
  // index at once; an index of 4096 cells that the crowd does not grow.
  OrderTable table(kSeed, {10, 12, 2, 2});
  constexpr size_t kLongest = OrderTable::kMaxDisplacement + 1;
  constexpr int32_t kFirst = 1000;
  // Ids that share a ring cell with the crowd but never rest: each moves
  // the order in that cell to the index.
  int32_t mover = int32_t{1} << 30;
  std::vector<int32_t> crowd;
  std::vector<Order*> orders;
  int32_t next = kFirst;
  while (crowd.size() < 3 * kLongest) {
    // The next id, a multiple of four, whose home is the crowd's home under
    // the index's tables now.
    const size_t home = table.index_home(crowd.empty() ? kFirst : crowd.front());
    while (table.index_home(next) != home) next += 4;
    crowd.push_back(next);
    orders.push_back(&rest(table, next));
    table.put(mover += 4, 0, 10);
    next += 4;
    ASSERT_EQ(table.indexed(), crowd.size());
    ASSERT_LE(table.probes(crowd.back()), kLongest);
  }
  EXPECT_EQ(table.fault(), "");
  EXPECT_GE(table.reseeds(), 2u);
  size_t longest = 0;
  for (size_t i = 0; i < crowd.size(); ++i) {
    ASSERT_EQ(table.find(crowd[i]), orders[i]) << crowd[i];
    longest = std::max(longest, table.probes(crowd[i]));
  }
  EXPECT_LE(longest, kLongest);
  // Ids between the crowd's that name no order, among them those whose
  // home is the crowd's under the tables now.
  const size_t home = table.index_home(crowd.back());
  size_t misses_at_home = 0;
  for (int32_t id = kFirst + 1; id < crowd.back(); ++id) {
    if (id % 4 == 0) continue;
    ASSERT_EQ(table.find(id), nullptr) << id;
    ASSERT_LE(table.probes(id), kLongest) << id;
    if (table.index_home(id) == home) ++misses_at_home;
  }
  EXPECT_GT(misses_at_home, 0u);
  for (const int32_t id : {0, kFirst - 1, crowd.back() + 1, INT32_MAX}) {
    EXPECT_EQ(table.probes(id), 0u) << id;
  }
}

// Ids as the program gives them, a million in a row, and every tenth of two
// million, moved to the index: the longest probe stays far from the bound,
// so the index is never rebuilt for its length, whatever the seed.
TEST(OrderTableTest, OrdinaryIdsLeaveShortRuns) {
  for (const uint64_t seed : {uint64_t{1}, uint64_t{2}, uint64_t{0xdeadbeef}}) {
    for (const int32_t stride : {1, 10}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", stride " << stride);
      OrderTable table(seed, {10, 13, 2, 2});
      const int32_t count = 1 << 20;
      for (int32_t i = 0; i < count; ++i) {
        rest(table, stride * i * 4);
        table.put(stride * i * 4 + 4, 0, 10);
      }
      ASSERT_EQ(table.indexed(), static_cast<size_t>(count));
      size_t longest = 0;
      for (int32_t i = 0; i < count; ++i) {
        longest = std::max(longest, table.probes(stride * i * 4));
      }
      EXPECT_LT(longest, OrderTable::kMaxDisplacement / 2);
      EXPECT_EQ(table.reseeds(), 0u);
    }
  }
}

// What release() throws for `order`, if anything.
std::optional<OrderNotFiled> refusal(OrderTable& table, Order& order) {
  try {
    table.release(order);
  } catch (const OrderNotFiled& refused) {
    return refused;
  }
  return std::nullopt;
}

// A slot put() holds but that never rested, and one released already, are
// refused by their id and price, and the table is left as it was; the loop
// makes the refusal the run's stop (message_loop_test.cc).
TEST(OrderTableTest, AnOrderTheTableDoesNotFileIsRefused) {
  OrderTable table(kSeed);
  Order& resting = rest(table, 0);
  Order& gone = rest(table, 2, 3, 11);
  Order& pending = table.put(1, 5, 10);  // never kept
  table.release(gone);
  for (Order* order : {&pending, &gone}) {
    SCOPED_TRACE(order->id);
    const std::optional<OrderNotFiled> refused = refusal(table, *order);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->id, order->id);
    EXPECT_EQ(refused->price, order->price);
    EXPECT_EQ(table.fault(), "");
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.find(0), &resting);
  }
  EXPECT_FALSE(refusal(table, resting).has_value());
  EXPECT_EQ(table.size(), 0u);
}

// A table with an entry of every kind: orders 8 and 5 in a ring of four
// cells that never grows, 0, 1, 3 and 4 moved to an index of 256 cells,
// slots 7 and 6 free, in that order, slot 2 held by put() for order 10,
// which did not rest, and slots 9 to 11 of the third chunk not yet carved.
struct AuditedTable {
  AuditedTable() {
    for (int32_t id = 0; id < 9; ++id) orders[id] = &rest(table, id, 1 + id, 10);
    for (const int32_t id : {6, 7, 2}) finish(table, *orders[id]);
    table.put(10, 0, 10);
  }

  // The first empty index cell at `from` or after, wrapping around.
  size_t empty_cell(size_t from) {
    const size_t cells = OrderTableTestPeer::index_cells(table);
    size_t cell = from % cells;
    while (OrderTableTestPeer::index(table)[cell] != OrderTableTestPeer::kEmpty) {
      cell = (cell + 1) % cells;
    }
    return cell;
  }

  OrderTable table{kSeed, {2, 8, 2, 2}};
  Order* orders[9];
};

// Each case breaks one thing that a fault in filing, moving, growing or
// releasing could leave wrong, and returns the fault the audit must name.
TEST(OrderTableTest, TheAuditNamesEachBrokenEntry) {
  using Peer = OrderTableTestPeer;
  const struct {
    const char* name;
    std::string (*breaks)(AuditedTable&);
  } cases[] = {
      {"a ring cell that holds the first number not carved",
       [](AuditedTable& t) -> std::string {
         Peer::ring(t.table)[3] = 9;
         return "ring cell 3 holds an uncarved slot";
       }},
      {"an index cell that holds the first number not carved",
       [](AuditedTable& t) {
         const size_t cell = t.empty_cell(0);
         Peer::index(t.table)[cell] = 9;
         return "cell " + std::to_string(cell) + " holds an uncarved slot";
       }},
      {"a slot filed in two ring cells",
       [](AuditedTable& t) -> std::string {
         Peer::ring(t.table)[3] = t.orders[8]->slot;
         return "slot 8 is filed twice";
       }},
      {"a slot filed in the ring and the index",
       [](AuditedTable& t) -> std::string {
         Peer::index(t.table)[t.empty_cell(t.table.index_home(8))] = t.orders[8]->slot;
         return "slot 8 is filed twice";
       }},
      {"a slot that carries another's number",
       [](AuditedTable& t) -> std::string {
         t.orders[5]->slot = 7;
         return "slot 5 carries number 7";
       }},
      {"a ring entry in another id's cell",
       [](AuditedTable& t) -> std::string {
         t.orders[5]->id = 6;
         return "order 6 is in ring cell 1, not its id's";
       }},
      {"an index entry above the range of ids moved there",
       [](AuditedTable& t) -> std::string {
         Peer::newest_indexed(t.table) = 3;
         return "order 4 in slot 4 lies outside the range of ids moved to the index";
       }},
      {"an index entry below the range of ids moved there",
       [](AuditedTable& t) -> std::string {
         Peer::oldest_indexed(t.table) = 1;
         return "order 0 in slot 0 lies outside the range of ids moved to the index";
       }},
      {"an index entry farther from its home than any lookup reads",
       [](AuditedTable& t) {
         const size_t cell = (t.table.index_home(3) + OrderTable::kMaxDisplacement + 1) %
                             Peer::index_cells(t.table);
         EXPECT_EQ(Peer::index(t.table)[cell], Peer::kEmpty);
         Peer::refile(t.table, *t.orders[3], cell);
         return "order 3 in slot 3 sits " + std::to_string(OrderTable::kMaxDisplacement + 1) +
                " cells past its home";
       }},
      {"an index entry past an empty cell that its lookup stops at",
       [](AuditedTable& t) -> std::string {
         // The first cell from its home that is empty once it has left its
         // own, then the next empty cell after that one.
         const size_t own = Peer::index_cell(t.table, *t.orders[3]);
         size_t gap = t.table.index_home(3);
         while (gap != own && Peer::index(t.table)[gap] != Peer::kEmpty) {
           gap = (gap + 1) % Peer::index_cells(t.table);
         }
         Peer::refile(t.table, *t.orders[3], t.empty_cell(gap + 1));
         return "order 3 in slot 3 is not found by its id";
       }},
      {"an index that counts an order too many",
       [](AuditedTable& t) -> std::string {
         ++Peer::index_count(t.table);
         return "the index counts 5 orders but holds 4";
       }},
      {"a free list that runs into a slot of no chunk",
       [](AuditedTable& t) -> std::string {
         static Order stranger;
         stranger = Order{20, 0, 10, /*slot=*/0};
         t.orders[7]->next = &stranger;
         return "the free list holds a slot not carved here";
       }},
      {"a free list that runs into a slot of its chunk not yet carved",
       [](AuditedTable& t) -> std::string {
         Order& fresh = Peer::slot(t.table, 9);
         fresh.slot = 9;
         fresh.next = nullptr;
         t.orders[7]->next = &fresh;
         return "the free list holds a slot not carved here";
       }},
      {"a free list that runs into a filed slot",
       [](AuditedTable& t) -> std::string {
         t.orders[7]->next = t.orders[8];
         return "slot 8 is free and also filed or free";
       }},
      {"a free list that runs in a circle",
       [](AuditedTable& t) -> std::string {
         t.orders[6]->next = t.orders[7];
         return "slot 7 is free and also filed or free";
       }},
      {"put() holding a filed slot",
       [](AuditedTable& t) -> std::string {
         Peer::pending(t.table) = t.orders[8];
         return "slot 8 is held by put() and filed";
       }},
      {"a free list that lost its last slot",
       [](AuditedTable& t) -> std::string {
         t.orders[7]->next = nullptr;
         return "1 slots are neither filed nor free";
       }},
      {"a slot put() let go of",
       [](AuditedTable& t) -> std::string {
         Peer::pending(t.table) = nullptr;
         return "1 slots are neither filed nor free";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuditedTable table;
    // The entries lie where the fixture says.
    ASSERT_EQ(table.table.fault(), "");
    ASSERT_EQ(table.table.size(), 6u);
    ASSERT_EQ(table.table.indexed(), 4u);
    ASSERT_EQ(table.table.slots_held(), 9u);
    for (const int32_t id : {0, 1, 3, 4}) {
      ASSERT_LT(Peer::index_cell(table.table, *table.orders[id]), Peer::index_cells(table.table));
    }
    for (const int32_t id : {8, 5}) ASSERT_EQ(table.table.find(id), table.orders[id]);
    ASSERT_EQ(Peer::ring(table.table)[0], table.orders[8]->slot);
    ASSERT_EQ(Peer::ring(table.table)[1], table.orders[5]->slot);
    ASSERT_EQ(Peer::pending(table.table), table.orders[2]);
    const std::string fault = c.breaks(table);
    EXPECT_EQ(table.table.fault(), fault);
  }
}

// An entry may sit as far past its home as a lookup reads and no farther:
// 128 orders that share a home fill the cells a lookup of the last reads, and
// the table and its audit take them; one more, filed in the cell after,
// sits past where any lookup reads.
TEST(OrderTableTest, TheAuditTakesARunAsLongAsALookupReadsAndNoLonger) {
  constexpr size_t kLongest = OrderTable::kMaxDisplacement + 1;
  // A ring of four cells that never grows, and an index that the run leaves
  // far from half full.
  OrderTable table(kSeed, {10, 12, 2, 2});
  int32_t mover = int32_t{1} << 30;
  std::vector<int32_t> run;
  std::vector<Order*> orders;
  int32_t next = 4;
  // The first move seeds the index's tables, so the run's home is known
  // once the first order has moved.
  while (run.size() <= kLongest) {
    if (!run.empty()) {
      while (table.index_home(next) != table.index_home(run.front())) next += 4;
    }
    run.push_back(next);
    orders.push_back(&rest(table, next));
    next += 4;
    if (run.size() <= kLongest) table.put(mover += 4, 0, 10);  // moves it to the index
  }
  const size_t home = table.index_home(run.front());
  ASSERT_EQ(table.indexed(), kLongest);
  ASSERT_EQ(table.reseeds(), 0u);
  EXPECT_EQ(table.probes(run[kLongest - 1]), kLongest);
  EXPECT_EQ(table.find(run[kLongest - 1]), orders[kLongest - 1]);
  EXPECT_EQ(table.fault(), "");

  const size_t past = (home + kLongest) % OrderTableTestPeer::index_cells(table);
  ASSERT_EQ(OrderTableTestPeer::index(table)[past], OrderTableTestPeer::kEmpty);
  OrderTableTestPeer::refile(table, *orders.back(), past);
  EXPECT_EQ(table.fault(), "order " + std::to_string(run.back()) + " in slot " +
                               std::to_string(orders.back()->slot) + " sits " +
                               std::to_string(kLongest) + " cells past its home");
}

}  // namespace
