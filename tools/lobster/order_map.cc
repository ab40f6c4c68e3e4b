#include "order_map.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace lobster {

namespace {

constexpr size_t kFirstSize = 1024;

size_t home_of(const OrderMap& map, uint64_t magnitude, bool negative) {
  // MurmurHash3's finaliser over the id and the run's seed.
  uint64_t h = magnitude ^ map.seed ^ (negative ? 0x9E3779B97F4A7C15u : 0);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53u;
  h ^= h >> 33;
  return static_cast<size_t>(h) & map.mask;
}

size_t slot_of(const OrderMap& map, OrderId id) {
  size_t i = home_of(map, id.magnitude, id.negative);
  while (map.slots[i].message != 0 &&
         (map.slots[i].id_magnitude != id.magnitude || map.slots[i].id_negative != id.negative)) {
    i = (i + 1) & map.mask;
  }
  return i;
}

void grow(OrderMap& map) {
  const size_t old_size = map.slots ? map.mask + 1 : 0;
  const size_t new_size = old_size == 0 ? kFirstSize : old_size * 2;
  std::unique_ptr<Order[]> old = std::exchange(map.slots, std::make_unique<Order[]>(new_size));
  map.mask = new_size - 1;
  for (size_t i = 0; i < old_size; ++i) {
    if (old[i].message == 0) continue;
    map.slots[slot_of(map, OrderId{old[i].id_magnitude, old[i].id_negative})] = old[i];
  }
}

// Empties the slot at `hole` and moves back each later entry of its run
// that may sit there, so that every entry stays reachable from its home.
void erase_at(OrderMap& map, size_t hole) {
  size_t next = hole;
  for (;;) {
    next = (next + 1) & map.mask;
    const Order& entry = map.slots[next];
    if (entry.message == 0) break;
    const size_t home = home_of(map, entry.id_magnitude, entry.id_negative);
    // The entry stays if its home lies cyclically in (hole, next].
    const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    map.slots[hole] = entry;
    hole = next;
  }
  map.slots[hole] = Order{};
  --map.used;
}

}  // namespace

OrderMap make_order_map(uint64_t seed, size_t finished_kept) {
  OrderMap map;
  map.seed = seed;
  map.finished_kept = finished_kept;
  return map;
}

Order* find_order(OrderMap& map, OrderId id) {
  if (!map.slots) return nullptr;
  Order& slot = map.slots[slot_of(map, id)];
  return slot.message == 0 ? nullptr : &slot;
}

Order* insert_order(OrderMap& map, OrderId id, const Order& order) {
  if (!map.slots || (map.used + 1) * 2 > map.mask + 1) grow(map);
  Order& slot = map.slots[slot_of(map, id)];
  slot = order;
  slot.id_magnitude = id.magnitude;
  slot.id_negative = id.negative;
  ++map.used;
  return &slot;
}

void end_order(OrderMap& map, OrderId id) {
  const size_t slot = slot_of(map, id);
  map.slots[slot].remaining = 0;
  if (map.finished_kept == 0) {
    erase_at(map, slot);
    return;
  }
  if (map.ended.size() < map.finished_kept) {
    map.ended.push_back(id);
    return;
  }
  const OrderId oldest = std::exchange(map.ended[map.ended_head], id);
  map.ended_head = (map.ended_head + 1) % map.finished_kept;
  erase_at(map, slot_of(map, oldest));
}

}  // namespace lobster
