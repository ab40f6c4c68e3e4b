// book_and_table_fault: an audit of the book together with the order table
// whose slots its orders are, for tests and the fuzz target. Walks every
// level, order and table entry, so it is far too slow for the message loop.
#ifndef MATCHER_ORDER_TABLE_CHECK_H_
#define MATCHER_ORDER_TABLE_CHECK_H_

#include <string>

#include "book/book_check.h"
#include "book/order_book.h"
#include "order_table.h"

// The first broken invariant, described, or "" when both are sound: the
// book's own (book_fault), then every order in the book the table's slot
// for its id, every order the table files positive and resting in the
// book, and the table's own bookkeeping (OrderTable::fault).
std::string book_and_table_fault(const BuySide& buy_book, const SellSide& sell_book,
                                 const IsBuyOrder& is_buy, const OrderTable& table);

#endif  // MATCHER_ORDER_TABLE_CHECK_H_
