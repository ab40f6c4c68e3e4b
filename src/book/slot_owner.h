// SlotOwner: whoever owns the slots of the orders that the book refers to,
// as the book sees it. The book decides when an order starts resting and
// when it stops, and says so to the owner handed to the operation that
// decided it: keep(order) when what is left of an incoming order rests, and
// release(order) when a resting order is filled or withdrawn, after which
// the book no longer refers to the slot and the owner may hand it to
// another order. The owner records what it is told and decides nothing.
//
// The owner is a template argument, so that the book knows nothing of the
// owner's type and its calls inline.
#ifndef MATCHER_BOOK_SLOT_OWNER_H_
#define MATCHER_BOOK_SLOT_OWNER_H_

#include "book/order.h"

template <typename Owner>
concept SlotOwner = requires(Owner& owner, Order& order) {
  owner.keep(order);
  owner.release(order);
};

// For a caller that keeps every order's slot for itself and hands none out
// again, so that it needs to be told of neither.
struct UntrackedSlots {
  void keep(Order& /*order*/) {}
  void release(Order& /*order*/) {}
};

#endif  // MATCHER_BOOK_SLOT_OWNER_H_
