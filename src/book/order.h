// Order: one slot of the order table, the order created by one BUY or SELL
// message.
//
// The slot is the single record of the order's remaining quantity: the book
// holds pointers to slots and changes `quantity` in place when it fills or
// cancels. Once `quantity` is 0 the order is finished and stays so until its
// owner hands the slot to another order.
//
// While the order rests, `prev` and `next` link it into its level's queue,
// in arrival order, `ahead` points some places further along, and `level`
// is the level whose queue holds it, so that a cancel needs no search; the
// book owns them then. Otherwise they belong to the slot's owner (the order
// table links its free slots through `next`), and `level` may name a level
// freed since.
#ifndef MATCHER_BOOK_ORDER_H_
#define MATCHER_BOOK_ORDER_H_

#include <cstdint>

struct PriceLevel;

struct Order {
  int32_t id;             // zero-based index of the creating message
  int32_t quantity;       // remaining quantity; 0 means finished
  int32_t price;          // limit price, never changed
  uint32_t slot = 0;      // the order table's number for this slot; never changed
  Order* prev = nullptr;  // the next older order at the same price, or nullptr
  Order* next = nullptr;  // the next newer order at the same price, or nullptr
  // In the newest order of a level, the order that the level's next rest
  // points ahead, itself or an older one (see OrderQueue). In any other,
  // whatever it was last set to: a later order at the same price once the
  // lag has passed this one, or the lag it held while it was the newest,
  // either of which may have left the book since; only ever prefetched.
  Order* ahead = nullptr;
  // While the order rests, the level whose queue holds it, set as it rests;
  // a level goes only once its queue is empty, so it outlives every rest in
  // it.
  PriceLevel* level = nullptr;
};

#endif  // MATCHER_BOOK_ORDER_H_
