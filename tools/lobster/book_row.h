// BookRow: one line of a LOBSTER order-book file, the N levels it shows on
// each side, best first. A line holds 4 x N fields, level by level: ask
// price, ask size, bid price, bid size. A level without orders is written
// with a dummy price (9999999999 on the ask side, -9999999999 on the bid
// side) and size 0; it is read as absent, and so is any level of size 0.
//
// Prices become ticks as the message file's do (price_ticks.h): bids as
// buys and asks as sells, so that --round rounds both books alike. Levels
// that round to one tick are one level, their sizes summed, as matcher
// keeps them.
#ifndef MATCHER_LOBSTER_BOOK_ROW_H_
#define MATCHER_LOBSTER_BOOK_ROW_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "integer_field.h"
#include "row.h"

namespace lobster {

struct BookLevel {
  uint32_t ticks = 0;
  uint64_t size = 0;
};

struct BookRow {
  std::vector<BookLevel> asks;  // present levels only, best first
  std::vector<BookLevel> bids;
  size_t levels = 0;  // N, of the line's 4 x N fields
  // Every one of the N levels of the side present: a level beyond them
  // may exist, unseen.
  bool asks_full = false;
  bool bids_full = false;
};

// kRow, kEmpty, kHeader (a first line with no number in it) or kError
// with `error` saying what is wrong, without the line number.
LineStatus read_book_row(std::string_view line, bool header_allowed, const Integer& tick,
                         bool round, BookRow& row, std::string& error);

// A row after the first, of which only the form is checked: kRow when it
// has `fields` fields, as the first row, kEmpty for nothing but white
// space, or kError with `error` saying what is wrong.
LineStatus check_book_row(std::string_view line, size_t fields, std::string& error);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_BOOK_ROW_H_
