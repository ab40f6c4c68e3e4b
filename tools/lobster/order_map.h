// OrderMap: the orders of a LOBSTER file that the conversion still needs,
// by order id: every order that is live, and the orders that ended most
// recently, so that an event for one of those or its id placed again is
// still named as the fault it is.
//
// Memory follows the live orders, not the file's length: an order that
// ends (filled or deleted) stays, marked by `remaining == 0`, only until
// `finished_kept` more orders have ended; then it is dropped and its id
// is one the map never saw. Open addressing with linear probing over a
// power-of-two table at most half full, seeded by random_seed() so that
// no file fixed in advance can choose where its ids fall, and erasure by
// shifting back the run after the hole, which leaves no tombstones.
//
// Ids are signed and of up to 64 bits of magnitude. The map owns its
// table and its ring of ended ids. A pointer returned by find() or
// insert() is valid until the next insert() or end_order().
#ifndef MATCHER_LOBSTER_ORDER_MAP_H_
#define MATCHER_LOBSTER_ORDER_MAP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lobster {

struct OrderId {
  uint64_t magnitude = 0;
  bool negative = false;  // never for 0
};

inline bool operator==(OrderId a, OrderId b) {
  return a.magnitude == b.magnitude && a.negative == b.negative;
}

// A slot of the table. An empty slot has message 0: every order has been
// placed by a message, and messages are numbered from 1.
struct Order {
  uint64_t id_magnitude = 0;
  uint64_t line = 0;       // where it was placed
  uint32_t message = 0;    // the message that placed what rests of it
  uint32_t remaining = 0;  // 0 once it ended
  uint32_t ticks = 0;
  bool buy = false;
  bool id_negative = false;
};

struct OrderMap {
  std::unique_ptr<Order[]> slots;
  size_t mask = 0;  // table size less one; 0 before the first insert
  size_t used = 0;
  uint64_t seed = 0;
  // Ended ids, oldest at `ended_head` once the ring is full.
  std::vector<OrderId> ended;
  size_t ended_head = 0;
  size_t finished_kept = 65536;
};

OrderMap make_order_map(uint64_t seed, size_t finished_kept);

Order* find_order(OrderMap& map, OrderId id);

// Adds the order of `id`, which the map does not hold; `order.message` is
// not 0.
Order* insert_order(OrderMap& map, OrderId id, const Order& order);

// Marks the order of `id`, which the map holds, ended, and drops the
// oldest ended order when more than `finished_kept` are kept.
void end_order(OrderMap& map, OrderId id);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_ORDER_MAP_H_
