// OrderMap: the orders of a LOBSTER file that the conversion still needs,
// by order id: every order that is live, and the orders that ended most
// recently, so that an event for one of those or its id placed again is
// still named as the fault it is.
//
// Memory follows the live orders, not the file's length. Live orders sit
// in a table of their own, small enough to stay in the caches. An order
// that ends (filled or deleted) leaves it for the ended set, which keeps
// its id and line in two generations of `generation` orders each: when the
// newer one is full, the older is emptied and the two swap. So an ended
// order is known until at least `generation` and at most twice as many
// more orders have ended, and then its id is one the map never saw; no
// ended order is ever looked for to be dropped. An id above every id
// placed so far, as LOBSTER's increasing ids nearly always are for a new
// order, is known to be new without a lookup.
//
// Both tables use open addressing with linear probing over a power of two
// slots at most half full, hashed with a seed drawn at the start so that
// no file fixed in advance can choose where its ids fall. Live entries are
// erased by shifting back the run after the hole, which leaves no
// tombstones. Ids are signed and of up to 64 bits of magnitude. The map
// owns its tables; a pointer to a live order is valid until the next
// insert_order() or end_order().
#ifndef MATCHER_LOBSTER_ORDER_MAP_H_
#define MATCHER_LOBSTER_ORDER_MAP_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lobster {

struct OrderId {
  uint64_t magnitude = 0;
  bool negative = false;  // never for 0
};

// A live order, and a slot of the live table. An empty slot has message 0:
// every order has been placed by a message, and messages are numbered
// from 1.
struct Order {
  uint64_t id_magnitude = 0;
  uint64_t line = 0;       // where it was placed
  uint32_t message = 0;    // the message that placed what rests of it
  uint32_t remaining = 0;  // what is left of it
  uint32_t ticks = 0;
  bool buy = false;
  bool id_negative = false;
};

// A slot of the ended set; `line` 0 marks it empty (lines are numbered
// from 1).
struct EndedOrder {
  uint64_t id_magnitude = 0;
  uint64_t line = 0;  // where it was placed; its top bit the id's sign
};

struct EndedGeneration {
  std::unique_ptr<EndedOrder[]> slots;
  size_t count = 0;
};

struct OrderMap {
  std::unique_ptr<Order[]> live;
  size_t live_mask = 0;  // table size less one; 0 before the first order
  size_t live_count = 0;
  EndedGeneration newer;
  EndedGeneration older;
  size_t ended_mask = 0;  // slots of each generation less one
  size_t generation = 0;  // ended orders in a full generation
  bool any_placed = false;
  OrderId highest;  // the highest id placed so far
  uint64_t seed = 0;
};

// `generation` ended orders to a generation, 0 to forget an order as soon
// as it ends.
OrderMap make_order_map(uint64_t seed, size_t generation);

struct Lookup {
  Order* live = nullptr;
  uint64_t ended_line = 0;  // for an ended order still known: where it was placed
};

Lookup find_order(OrderMap& map, OrderId id);

// Adds the live order of `id`, which the map does not know; `order.message`
// is not 0 and `order.line` not 0.
Order* insert_order(OrderMap& map, OrderId id, const Order& order);

// Moves the live order of `id` to the ended set.
void end_order(OrderMap& map, OrderId id);

// Starts fetching the slots `id` hashes to, live and ended, into the
// caches, for an event to come: a slot of a table that outgrows the caches
// would otherwise be waited for when the event looks it up or its order
// ends.
void prefetch_slots(const OrderMap& map, OrderId id);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_ORDER_MAP_H_
