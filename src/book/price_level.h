// OrderQueue and PriceLevel: one price's resting orders, oldest first, and
// the level that holds them with their total.
//
// Ownership: a queue links slots of the order table through their `prev`,
// `next` and `ahead` while they rest, and owns none of them, so a level owns
// nothing and needs no destruction. The side that holds a level keeps its
// `total` and hands its queue only orders of the level's price.
//
// Invariants after every call:
// - head and tail are both null, or the oldest and the newest order;
//   each order's `prev` and `next` are its neighbours, the head's `prev`
//   and the tail's `next` null;
// - orders arrive in ascending id, which push_back() takes as given, so
//   the queue holds them by id;
// - the tail's `ahead`, the lag, is an order of this queue: it is the one
//   `ahead` that is followed and written, by the next push. pop_front()
//   and remove() move it whenever the order it names leaves, and push_back()
//   moves it only to the order after it, which the push has just linked;
// - every other `ahead` is a prefetch hint alone, never followed: it may
//   name an order that has left, a slot finished or reused since;
// - a level's `total` is the sum of its queue's quantities, kept by
//   whoever changes those, with additions and subtractions only;
// - every order in a level's queue has `level` pointing at that level,
//   which rest() sets as it appends the order.
#ifndef MATCHER_BOOK_PRICE_LEVEL_H_
#define MATCHER_BOOK_PRICE_LEVEL_H_

#include <cstdint>

#include "book/order.h"

// A level's resting orders, oldest first, linked through their slots:
// the oldest is at hand for a fill and the newest for a rest, and any one
// leaves in constant time.
//
// A sweep through a long queue walks slots that free-list reuse has
// scattered, one dependent miss per order. So that a fill can fetch
// orders some places ahead of the walk, each rest points an older order of
// the queue, the lag, at the new one through its `ahead`, and the lag moves
// on while it is more than kAheadMessages messages older than the newest order.
// The newest order's `ahead` holds the lag, which is always an order of
// this queue, since it is followed and written; every other `ahead` is
// only prefetched, and a cancel may leave it at a finished slot.
struct OrderQueue {
  // On a level that takes one message in eight or so, 64 messages are
  // about eight orders: about as many fills as one miss beyond the
  // last-level cache lasts.
  static constexpr int32_t kAheadMessages = 64;

  Order* head = nullptr;  // oldest
  Order* tail = nullptr;  // newest

  bool empty() const { return head == nullptr; }

  // push_back() for an empty queue, which has no lag to follow.
  void start(Order& order) {
    order.prev = nullptr;
    order.next = nullptr;
    order.ahead = &order;
    head = tail = &order;
  }

  void push_back(Order& order) {
    order.prev = tail;
    order.next = nullptr;
    if (tail == nullptr) {
      head = &order;
      order.ahead = &order;
    } else {
      tail->next = &order;
      Order* lag = tail->ahead;
      if (order.id - lag->id > kAheadMessages) {
        lag->ahead = &order;
        lag = lag->next;
      }
      order.ahead = lag;
    }
    tail = &order;
  }

  void pop_front() {
    Order* const next = head->next;
    if (next == nullptr) {
      head = tail = nullptr;
      return;
    }
    // The head leaves; had the lag named it, the next push would follow a
    // finished slot. The order after it is the oldest that stays.
    if (tail->ahead == head) tail->ahead = next;
    next->prev = nullptr;
    head = next;
  }

  void remove(Order& order) {
    if (&order == tail) {
      // The lag lives in the tail's `ahead`, so the new tail, the order
      // before, takes it over, or names itself where the lag was the
      // leaving tail: either way an order that stays.
      if (order.prev != nullptr) {
        order.prev->ahead = order.ahead == &order ? order.prev : order.ahead;
      }
    } else if (tail->ahead == &order) {
      // The lag leaves from inside the queue; the order after it, which
      // stays since the leaving one is not the tail, is where the lag
      // would have moved on to.
      tail->ahead = order.next;
    }
    (order.prev != nullptr ? order.prev->next : head) = order.next;
    (order.next != nullptr ? order.next->prev : tail) = order.prev;
  }

  // The order that the next rest points ahead, or nullptr when empty.
  const Order* lag() const { return tail != nullptr ? tail->ahead : nullptr; }
};

// A level sits in one place from its first order to its last, so that the
// side's cache, its best-level pointer and its orders' `level` hold it
// across insertions and removals of other levels.
struct PriceLevel {
  int64_t total = 0;  // wide enough never to overflow; see BestLevel
  OrderQueue orders;
  int32_t price = 0;

  // Appends `order`, of this level's price and newer than every order of
  // the queue, with its quantity, and makes this its level.
  void rest(Order& order) {
    total += order.quantity;
    orders.push_back(order);
    order.level = this;
  }

  // rest() for a level just made at `order`'s price, which holds nothing:
  // its total is the order's quantity and its queue the order alone.
  void open(Order& order) {
    total = order.quantity;
    orders.start(order);
    order.level = this;
  }
};

#endif  // MATCHER_BOOK_PRICE_LEVEL_H_
