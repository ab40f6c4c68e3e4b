// book_fault: an audit of the book's invariants, for tests and the fuzz
// target. Walks every level and order, so it is far too slow for the
// message loop.
#ifndef MATCHER_BOOK_BOOK_CHECK_H_
#define MATCHER_BOOK_BOOK_CHECK_H_

#include <cstdint>
#include <functional>
#include <string>

#include "book/order_book.h"

// Tells whether the order with `id` came from a BUY message.
using IsBuyOrder = std::function<bool(int32_t id)>;

// The first broken invariant, described, or "" when the book is sound: no
// empty level; each level's queue linked both ways, head to tail, with ids
// ascending; each level's total the sum of its orders' quantities; every
// order positive, at its level's price and on the side of its own message;
// the best bid below the best ask; each side's index sound, each level
// filed at its own price and the best-level pointer the first level; and
// every level a side's cache remembers still that side's level at its price.
std::string book_fault(const BuySide& buy_book, const SellSide& sell_book,
                       const IsBuyOrder& is_buy);

#endif  // MATCHER_BOOK_BOOK_CHECK_H_
