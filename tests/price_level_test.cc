#include "book/price_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPrice = 100;
constexpr int32_t kNoLag = -1;  // the queue is empty

// A level, the slots its queue links, and what the queue must hold: the ids
// of its orders, oldest first. A slot stays in `slots` after its order
// leaves, finished, as the order table's would until reused, so that a lag
// left at it is seen by the walk, not read after a free.
struct Level {
  std::map<int32_t, Order> slots;  // by id; a map's nodes never move
  PriceLevel level{0, OrderQueue{}, kPrice};
  std::vector<int32_t> ids;
  // Whether a push to an empty queue opens the level, as the book does
  // with a level it has just made, rather than rests in it.
  bool open_when_empty = false;
  // What a reused slot's links point at: whatever its last order left.
  Order stale{-1, 0, kPrice};

  // Quantities differ from order to order, so a total that lost or kept
  // the wrong one is off.
  static int32_t quantity_of(int32_t id) { return id % 7 + 1; }

  void push(int32_t id) {
    Order& order = slots[id];
    order = Order{id, quantity_of(id), kPrice};
    order.prev = order.next = order.ahead = &stale;
    order.level = nullptr;
    if (open_when_empty && level.orders.empty()) {
      level.open(order);
    } else {
      level.rest(order);
    }
    ids.push_back(id);
  }
  // A fill of the whole head, as the book makes it.
  void pop() {
    Order& head = *level.orders.head;
    level.total -= head.quantity;
    head.quantity = 0;
    level.orders.pop_front();
    ids.erase(ids.begin());
  }
  // A cancel, as the book makes it.
  void remove(int32_t id) {
    Order& order = slots.at(id);
    level.total -= order.quantity;
    order.quantity = 0;
    level.orders.remove(order);
    ids.erase(std::find(ids.begin(), ids.end(), id));
  }

  // The first fault of the queue, or "": its links against `ids`, the
  // level's total against the quantities its links hold, and its lag, which
  // must be an order the walk met, null only when the queue is empty.
  std::string fault() const {
    const OrderQueue& queue = level.orders;
    if (queue.empty() != ids.empty()) return "empty() is off";
    if ((queue.head == nullptr) != (queue.tail == nullptr)) return "one end is null";
    const Order* before = nullptr;
    bool lag_seen = false;
    int64_t sum = 0;
    size_t count = 0;
    for (const Order* order = queue.head; order != nullptr; order = order->next) {
      if (count == ids.size()) return "the queue holds more orders than were left in it";
      if (order->id != ids[count]) {
        return "order " + std::to_string(order->id) + " where " + std::to_string(ids[count]) +
               " belongs";
      }
      if (order->prev != before) return "order " + std::to_string(order->id) + " links back wrong";
      if (order->level != &level)
        return "order " + std::to_string(order->id) + " names another level";
      lag_seen = lag_seen || order == queue.lag();
      sum += order->quantity;
      before = order;
      ++count;
    }
    if (count != ids.size()) return "the queue holds fewer orders than were left in it";
    if (queue.tail != before) return "the tail is not the last order";
    if (sum != level.total) return "the total is not its orders' sum";
    if (queue.empty() ? queue.lag() != nullptr : !lag_seen) return "the lag is not in its queue";
    return "";
  }
};

enum class Op { kPush, kPop, kRemove };

// One call and the lag's id after it, kNoLag when the queue is empty then.
struct Step {
  Op op;
  int32_t id;  // the order pushed or removed
  int32_t lag;
};
Step Push(int32_t id, int32_t lag) {
  return {Op::kPush, id, lag};
}
Step Pop(int32_t lag) {
  return {Op::kPop, 0, lag};
}
Step Remove(int32_t id, int32_t lag) {
  return {Op::kRemove, id, lag};
}

// Runs `steps` on an empty level and checks it after each; a failure ends
// this sequence alone.
void expect_sound_after_each(const std::vector<Step>& steps, bool open_when_empty) {
  Level level;
  level.open_when_empty = open_when_empty;
  ASSERT_EQ(level.fault(), "");
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(::testing::Message() << "step " << i + 1);
    switch (step.op) {
      case Op::kPush:
        level.push(step.id);
        break;
      case Op::kPop:
        level.pop();
        break;
      case Op::kRemove:
        level.remove(step.id);
        break;
    }
    ASSERT_EQ(level.fault(), "");
    const Order* lag = level.level.orders.lag();
    ASSERT_EQ(lag == nullptr ? kNoLag : lag->id, step.lag);
  }
}

// After every step: the links, the total, and the lag an order of the queue
// at the id each case works out from kAheadMessages (64): a push moves the lag
// one order on when the new id is more than 64 past the lag's, and a lag
// that leaves goes to the order after it, or to the new tail when it was
// the tail.
TEST(OrderQueue, KeepsItsLinksTotalAndLagThroughPushesPopsAndRemoves) {
  static_assert(OrderQueue::kAheadMessages == 64, "the cases' ids are spaced for 64");
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"pushes within 64 ids of the lag leave it; one past moves it on",
       {Push(0, 0), Push(1, 0), Push(2, 0), Push(64, 0), Push(65, 1)}},
      {"a push far past the lag moves it one order, not to the new one",
       {Push(0, 0), Push(10, 0), Push(20, 0), Push(200, 10), Push(210, 20), Push(220, 200),
        Push(230, 200)}},
      {"pops from the front, the lag among them, down to empty",
       {Push(0, 0), Push(10, 0), Push(20, 0), Push(200, 10), Pop(10), Pop(20), Pop(200),
        Pop(kNoLag)}},
      {"a pop of the head that is the lag",
       {Push(0, 0), Push(1, 0), Push(2, 0), Pop(1), Push(3, 1)}},
      {"a remove of the head, the lag behind it",
       {Push(0, 0), Push(10, 0), Push(20, 0), Push(200, 10), Remove(0, 10)}},
      {"a remove of the head that is the lag",
       {Push(0, 0), Push(1, 0), Push(2, 0), Remove(0, 1), Push(3, 1)}},
      {"a remove from the middle, the lag before it",
       {Push(0, 0), Push(1, 0), Push(2, 0), Push(3, 0), Remove(2, 0), Push(4, 0)}},
      {"a remove of the lag from the middle, and pushes after",
       {Push(0, 0), Push(10, 0), Push(20, 0), Push(200, 10), Remove(10, 20), Push(300, 200)}},
      {"a remove of the tail, the lag before it, the new tail's own ahead a finished order",
       {Push(0, 0), Push(1, 0), Push(2, 0), Pop(1), Remove(2, 1), Push(3, 1)}},
      {"removes of the tail that is the lag, down to empty",
       {Push(0, 0), Push(100, 100), Push(200, 200), Remove(200, 100), Remove(100, 0),
        Remove(0, kNoLag)}},
      {"a queue emptied by a remove takes its next push as a new first",
       {Push(0, 0), Remove(0, kNoLag), Push(5, 5), Push(6, 5), Push(100, 6)}},
  };
  for (const bool open_when_empty : {false, true}) {
    SCOPED_TRACE(open_when_empty ? "open() when empty" : "rest() always");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      expect_sound_after_each(c.steps, open_when_empty);
    }
  }
}

// Random pushes, pops and removes anywhere, ids spaced so that the lag both
// stays and moves, queues emptied and refilled: the links, the total and a
// lag within the queue after every call.
TEST(OrderQueue, KeepsItsLagWithinItselfUnderRandomCalls) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    Level level;
    // Odd seeds open the level whenever its queue is empty, as the book does.
    level.open_when_empty = seed % 2 == 1;
    int32_t next_id = 0;
    for (int call = 0; call < 5000; ++call) {
      const uint32_t roll = random() % 10;
      if (level.ids.empty() || roll < 5) {
        next_id += 1 + static_cast<int32_t>(random() % 100);
        level.push(next_id);
      } else if (roll < 7) {
        level.pop();
      } else {
        level.remove(level.ids[random() % level.ids.size()]);
      }
      ASSERT_EQ(level.fault(), "") << "after call " << call;
    }
  }
}

}  // namespace
