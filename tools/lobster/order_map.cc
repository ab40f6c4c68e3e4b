/*
 * Keeps live orders in one growing table and ended ones in two fixed-size generations, all probed
 * linearly from the same seeded hash. make_order_map() comes first, as it sets the seed and
 * allocates the generations. insert_order() fills a live slot and raises the highest id;
 * end_order() moves the entry to the newer generation; find_order() tries the highest id, the live
 * table, then both generations.
 */
#include "order_map.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace lobster {

namespace {

constexpr size_t kFirstLiveSize = 256;
constexpr uint64_t kSignBit = uint64_t{1} << 63;

// The sign changes the hash input, so ids 5 and -5 normally start from different slots.
size_t hash_of(uint64_t seed, uint64_t magnitude, bool negative) {
  // MurmurHash3's finaliser over the id and the run's seed.
  uint64_t h = magnitude ^ seed ^ (negative ? 0x9E3779B97F4A7C15u : 0);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53u;
  h ^= h >> 33;
  return static_cast<size_t>(h);
}

// Numeric a > b: among negatives the smaller magnitude is higher, so -3 is above -5.
bool above(OrderId a, OrderId b) {
  if (a.negative != b.negative) return b.negative;
  return a.negative ? a.magnitude < b.magnitude : a.magnitude > b.magnitude;
}

// Returns the id's slot, or the empty one that ends its run. The loop ends because the table is
// never more than half full.
size_t live_slot(const OrderMap& map, uint64_t magnitude, bool negative) {
  size_t i = hash_of(map.seed, magnitude, negative) & map.live_mask;
  while (map.live[i].message != 0 &&
         (map.live[i].id_magnitude != magnitude || map.live[i].id_negative != negative)) {
    i = (i + 1) & map.live_mask;
  }
  return i;
}

void grow_live(OrderMap& map) {
  const size_t old_size = map.live ? map.live_mask + 1 : 0;
  const size_t new_size = old_size == 0 ? kFirstLiveSize : old_size * 2;
  std::unique_ptr<Order[]> old = std::exchange(map.live, std::make_unique<Order[]>(new_size));
  map.live_mask = new_size - 1;
  // The mask has changed, so each entry is placed again by its hash; a plain copy would leave some
  // unreachable.
  for (size_t i = 0; i < old_size; ++i) {
    if (old[i].message == 0) continue;
    map.live[live_slot(map, old[i].id_magnitude, old[i].id_negative)] = old[i];
  }
}

// Empties the live slot at `hole` and moves back each later entry of its
// run that may sit there, so that every entry stays reachable from its
// home.
void erase_live(OrderMap& map, size_t hole) {
  size_t next = hole;
  for (;;) {
    next = (next + 1) & map.live_mask;
    const Order& entry = map.live[next];
    if (entry.message == 0) break;
    const size_t home = hash_of(map.seed, entry.id_magnitude, entry.id_negative) & map.live_mask;
    // The entry stays if its home lies cyclically in (hole, next].
    const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    // In 8 slots with the hole at 6 and next at 1, home 7 stays, while home 5 moves into the hole,
    // since a probe from 5 would stop there.
    if (stays) continue;
    map.live[hole] = entry;
    hole = next;
  }
  map.live[hole] = Order{};
  --map.live_count;
}

// The slot of the id in a generation, or the empty slot where it would go.
EndedOrder& ended_slot(const OrderMap& map, const EndedGeneration& generation, OrderId id) {
  size_t i = hash_of(map.seed, id.magnitude, id.negative) & map.ended_mask;
  const uint64_t sign = id.negative ? kSignBit : 0;
  for (;;) {
    EndedOrder& slot = generation.slots[i];
    if (slot.line == 0 || (slot.id_magnitude == id.magnitude && (slot.line & kSignBit) == sign)) {
      return slot;
    }
    i = (i + 1) & map.ended_mask;
  }
}

}  // namespace

OrderMap make_order_map(uint64_t seed, size_t generation) {
  OrderMap map;
  map.seed = seed;
  map.generation = generation;
  if (generation > 0) {
    // A generation of 32768 gets 65536 slots, so even a full one leaves empty slots to end a
    // probe.
    size_t size = 2;
    while (size < 2 * generation) size *= 2;
    map.ended_mask = size - 1;
    map.newer.slots = std::make_unique<EndedOrder[]>(size);
    map.older.slots = std::make_unique<EndedOrder[]>(size);
  }
  return map;
}

Lookup find_order(OrderMap& map, OrderId id) {
  Lookup found;
  if (!map.any_placed || above(id, map.highest)) return found;
  if (map.live) {
    Order& slot = map.live[live_slot(map, id.magnitude, id.negative)];
    if (slot.message != 0) {
      found.live = &slot;
      return found;
    }
  }
  if (map.generation == 0) return found;
  for (const EndedGeneration* generation : {&map.newer, &map.older}) {
    if (generation->count == 0) continue;
    const EndedOrder& slot = ended_slot(map, *generation, id);
    if (slot.line != 0) {
      found.ended_line = slot.line & ~kSignBit;
      return found;
    }
  }
  return found;
}

void prefetch_slots(const OrderMap& map, OrderId id) {
  const size_t hash = hash_of(map.seed, id.magnitude, id.negative);
  if (map.live) __builtin_prefetch(&map.live[hash & map.live_mask], 1);
  if (map.generation > 0) __builtin_prefetch(&map.newer.slots[hash & map.ended_mask], 1);
}

Order* insert_order(OrderMap& map, OrderId id, const Order& order) {
  // With 256 slots, the 129th live order doubles the table, which invalidates pointers returned
  // earlier.
  if (!map.live || (map.live_count + 1) * 2 > map.live_mask + 1) grow_live(map);
  Order& slot = map.live[live_slot(map, id.magnitude, id.negative)];
  slot = order;
  // Set after the copy, which would otherwise leave the id fields of `order` in the slot.
  slot.id_magnitude = id.magnitude;
  slot.id_negative = id.negative;
  ++map.live_count;
  if (!map.any_placed || above(id, map.highest)) map.highest = id;
  map.any_placed = true;
  return &slot;
}

void end_order(OrderMap& map, OrderId id) {
  const size_t slot = live_slot(map, id.magnitude, id.negative);
  // Read before erase_live(), which clears this slot or shifts another order into it.
  const uint64_t line = map.live[slot].line;
  erase_live(map, slot);
  if (map.generation == 0) return;
  if (map.newer.count == map.generation) {
    const size_t size = map.ended_mask + 1;
    // With a generation of 2, ending A, B, C, D, E clears A and B only at E: C swapped them into
    // older, and E needs the room.
    std::fill(map.older.slots.get(), map.older.slots.get() + size, EndedOrder{});
    map.older.count = 0;
    std::swap(map.newer, map.older);
  }
  ended_slot(map, map.newer, id) = EndedOrder{id.magnitude, line | (id.negative ? kSignBit : 0)};
  ++map.newer.count;
}

}  // namespace lobster
