// Conversion: the state of one LOBSTER file's conversion, fed a line at a
// time, and the rules that turn each event into matcher messages.
//
//   1 new order        BUY or SELL of its size at its price in ticks
//   2 partial cancel   CANCEL of what rests, and a new order for the rest
//   3 deletion         CANCEL of what rests
//   4 execution        replay: an order from the other side, at once
//                      cancelled; match: nothing
//   5, 6, 7            nothing, counted
//
// Events of orders the file never placed are skipped and counted, but for
// those that a seeded book (Seeding) takes from its level's order. Each
// order's remaining size is kept, so that an event that takes more than is
// left, or comes for an order that ended, stops the conversion with the
// line's number (order_map.h says for how long an ended order is known).
// The checks and their texts are the first converter's, in its order.
//
// With `requeue`, matcher's queue at each price is kept as the market's:
// the rest of a partly cancelled order, which keeps its place in the
// market, is re-placed with every order behind it, in their order
// (queues.h), where matcher alone would put it behind them.
//
// Owns the orders and the messages written so far; `settings.tick` views
// digits that the caller keeps for as long as the conversion.
#ifndef MATCHER_LOBSTER_CONVERSION_H_
#define MATCHER_LOBSTER_CONVERSION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "book_row.h"
#include "integer_field.h"
#include "message_out.h"
#include "order_map.h"
#include "queues.h"
#include "spool.h"

namespace lobster {

struct ConversionSettings {
  Integer tick;  // positive
  bool round = false;
  bool replay = true;
  bool requeue = false;
};

// An order of the seeded book: all that rested at one level before the
// first event, as one order older than every order of the file.
struct Seed {
  uint32_t message = 0;    // the message that placed what rests of it
  uint32_t remaining = 0;  // 0 once it is gone
  uint32_t ticks = 0;
  bool buy = false;
};

// The book that matcher starts from, when `on`: the levels of the
// order-book file's first row, the book after the first event, with that
// event undone. The seeds are placed when the first event comes, before
// its messages, and so are messages 1 to S. An event of an order the file
// never placed, at the price of a seed with something left, takes its
// size from the seed (all that is left, when it asks for more).
struct Seeding {
  bool on = false;
  bool pending = true;    // the first event not met yet
  bool have_row = false;  // an order-book file without rows seeds nothing
  BookRow first;
  uint64_t first_line = 0;  // its line in the order-book file
  std::vector<Seed> seeds;
  uint64_t taken = 0;  // events taken from a seed
};

struct SkippedEvents {
  uint64_t hidden = 0;    // type 5
  uint64_t cross = 0;     // type 6
  uint64_t halts = 0;     // type 7
  uint64_t unplaced = 0;  // types 2 to 4 for an order the file did not place
};

// The market's clock of the messages written, when `on`: a line
// "<time> <line>" for each message, in message order, the time as the row
// wrote it and the line the row's. The text goes to the spool whenever it
// passes a block, as the messages do (message_out.h).
struct TimesOut {
  static constexpr size_t kBlock = 1 << 20;

  bool on = false;
  std::string text;
  Spool spool;
};

// What the last line was, for a reader that follows the conversion row by
// row (the check against the market's book), when `on`.
struct EventNote {
  bool on = false;
  bool event = false;     // the line was an event, not empty nor a header
  std::string_view time;  // as the row wrote it, a view into the line
  uint64_t type = 0;      // 1 to 7
  bool unplaced = false;  // of an order the file never placed
  bool priced = false;    // `buy` and `ticks` name the level it acts on
  bool buy = false;
  uint32_t ticks = 0;
};

struct Conversion {
  ConversionSettings settings;
  OrderMap orders;
  MessageOut out;
  TimesOut times;
  EventNote note;
  Seeding seeding;
  Queues queues;  // kept with `settings.requeue`
  SkippedEvents skipped;
  uint64_t events = 0;         // rows read as events, the skipped ones too
  bool header_allowed = true;  // until a line that is not empty
  // For a fault of the seeded book's row rather than of the line: its
  // line in the order-book file.
  uint64_t book_fault_line = 0;
};

// Converts line `number`, its bytes without the line end; line 1 may begin
// with a UTF-8 byte-order mark. false at a fault, with `error` saying what
// is wrong (the text after "LINE: "); the conversion stops there. The
// fault is the order-book row's when `book_fault_line` is set.
bool convert_line(Conversion& conversion, uint64_t number, std::string_view line,
                  std::string& error);

// Starts fetching the order-map slots of the row that begins `ahead` (the
// bytes after the line being converted), so that they are in the caches
// when its turn comes. It looks, and changes nothing: any bytes will do.
void prefetch_for(const Conversion& conversion, std::string_view ahead);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_CONVERSION_H_
