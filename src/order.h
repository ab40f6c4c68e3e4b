// Order: one slot of the order table, the order created by one BUY or SELL
// message.
//
// The slot is the single record of the order's remaining quantity: the book
// holds pointers to slots and changes `quantity` in place when it fills or
// cancels. Once `quantity` is 0 the order is finished and stays so. A slot
// whose `id` is not its own index was never written (its message was not an
// accepted BUY or SELL).
#ifndef MATCHER_ORDER_H_
#define MATCHER_ORDER_H_

#include <cstdint>

struct Order {
  int32_t id;        // zero-based index of the creating message
  int32_t quantity;  // remaining quantity; 0 means finished
  int32_t price;     // limit price, never changed
};

#endif  // MATCHER_ORDER_H_
