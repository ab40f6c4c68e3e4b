// Queues: the orders resting at each price of each side, in matcher's
// order there, which is the order of the messages that placed what rests
// of them. A re-placed order goes to the back of its queue; re-placing
// every order behind it too, in turn, keeps the queue's order, and these
// are the orders to re-place.
//
// A queue is appended to at its back only: every order joins with a new
// message, numbered above all before it, so its entries stay sorted by
// message and re-placing a run of them in order keeps them sorted. Memory
// follows the live orders: a level's queue goes when its last order
// leaves. Owns the queues.
#ifndef MATCHER_LOBSTER_QUEUES_H_
#define MATCHER_LOBSTER_QUEUES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace lobster {

struct QueueEntry {
  uint64_t id_magnitude = 0;  // for a seeded order, its index among the seeds
  uint32_t message = 0;       // the message that placed what rests of it
  bool id_negative = false;
  bool seeded = false;
};

using Queue = std::vector<QueueEntry>;  // ascending message

struct Queues {
  std::unordered_map<uint64_t, Queue> levels;
};

inline uint64_t queue_key(bool buy, uint32_t ticks) {
  return (buy ? uint64_t{1} << 32 : 0) | ticks;
}

// `entry.message` is above every message in the queue.
inline void join_queue(Queues& queues, bool buy, uint32_t ticks, const QueueEntry& entry) {
  queues.levels[queue_key(buy, ticks)].push_back(entry);
}

// None when no order rests there.
inline Queue* find_queue(Queues& queues, bool buy, uint32_t ticks) {
  const auto found = queues.levels.find(queue_key(buy, ticks));
  return found == queues.levels.end() ? nullptr : &found->second;
}

// The entry of `message` in `queue`, or the end when it is not there.
inline Queue::iterator entry_of(Queue& queue, uint32_t message) {
  const auto at = std::lower_bound(
      queue.begin(), queue.end(), message,
      [](const QueueEntry& entry, uint32_t number) { return entry.message < number; });
  return at != queue.end() && at->message == message ? at : queue.end();
}

inline void leave_queue(Queues& queues, bool buy, uint32_t ticks, uint32_t message) {
  const auto found = queues.levels.find(queue_key(buy, ticks));
  if (found == queues.levels.end()) return;
  Queue& queue = found->second;
  const auto at = entry_of(queue, message);
  if (at != queue.end()) queue.erase(at);
  if (queue.empty()) queues.levels.erase(found);
}

}  // namespace lobster

#endif  // MATCHER_LOBSTER_QUEUES_H_
