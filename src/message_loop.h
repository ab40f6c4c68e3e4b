// The message loop: runs the messages that the message reader reads
// (message_reader.h): keeps the order table, hands orders to the book and
// cancellations to the cancellation, and writes a QUOTE line after every
// message.
//
// A Session owns everything one run keeps: the node pool, both book sides
// and the order table; the book's levels link the table's slots, and the
// loop hands the table to each book operation as the owner of the slots
// (book/slot_owner.h). Report lines go to `out`, diagnostics to `err`;
// neither is owned.
//
// Odd input is answered without stopping the run: a message whose fields
// cannot be read is rejected (it changes nothing, still counts as a message
// and still gets its QUOTE line) with one line on `err`. The run stops early,
// with exit status 1 and one line on `err`, only when the count is not a
// number, input cannot be read, output cannot be written, memory runs out,
// or the book hands the order table an order it does not file (an internal
// error): every such stop is a Stop, said by report_stop(). A run that reaches
// its end flushes `out` (line_sink.h) first, so that a sink that holds
// lines back has written them, or failed, by then.
//
// Reading ahead: once a side's index holds prefetch_from_levels levels
// (asked where the one pass over the reader's window fails, at the end of a
// block of input), the run goes on in a loop that, while one message is
// carried out, has already read the next, or on a book 8 times as large
// the next few, where they lie whole in the window (the one pass, which
// consumes nothing when it fails, writes no diagnostic and never asks the
// source for input), and has asked the cache for a step of what each will
// search, so that its misses overlap the work of the messages before. Any
// other message is read only once the ones before it are carried out, as
// without reading ahead: no input is asked for, and no diagnostic written,
// before every line of the messages before it is out, and no message past
// the count is read. Stops name the message carried out, never one read
// ahead. The report is the same either way.
#ifndef MATCHER_MESSAGE_LOOP_H_
#define MATCHER_MESSAGE_LOOP_H_

#include <cstddef>
#include <cstdint>

#include "book/node_pool.h"
#include "book/order_book.h"
#include "input/message_reader.h"
#include "input/token.h"
#include "io/byte_source.h"
#include "io/line_sink.h"
#include "io/random_seed.h"
#include "order_table.h"
#include "report/report.h"

// The levels a side's index holds before the loop fetches the leaf that the
// next message will search while the one before is carried out: a smaller
// index stays in the cache, and the walk to the leaf would only add work.
inline constexpr size_t kPrefetchFromLevels = 16384;

struct Session {
  // The order table's hash keyed by a seed drawn at random for the run.
  Session() : Session(random_seed()) {}
  // For tests: a fixed seed, and optionally an order table of another shape
  // (OrderTable::Shape::small() for one that short runs outgrow) and sides
  // whose index nodes use `level_shape`.
  explicit Session(uint64_t table_seed, OrderTable::Shape table_shape = {},
                   LevelShape level_shape = {})
      : order_table(table_seed, table_shape),
        buy_book(&pool, level_shape),
        sell_book(&pool, level_shape) {
    buy_book.share_best_changed(&best_changed);
    sell_book.share_best_changed(&best_changed);
  }

  // Whether either side's best level may have changed since the last QUOTE
  // line: both sides' best_changed(), one flag for the loop to test.
  bool best_changed = true;

  // Declared before the sides, which allocate from the pool and whose
  // levels link the table's slots, so that both outlive them.
  NodePool pool;
  OrderTable order_table;
  BuySide buy_book;
  SellSide sell_book;
  // The trade writer copies the text of prices from the quote writer's
  // last line, which it refers to.
  QuoteWriter quotes;
  TradeWriter trades{&quotes};

  // The levels from which the run reads ahead: kPrefetchFromLevels, or for
  // tests 0, from the first message, or SIZE_MAX, never. Last, so that
  // what the loop reads most keeps its place.
  size_t prefetch_from_levels = kPrefetchFromLevels;
};

// Why a run stopped before its end, and with which message.
struct Stop {
  enum class Cause { kMalformedCount, kInputFailed, kOutputFailed, kOutOfMemory, kInternalError };
  Cause cause = Cause::kInputFailed;
  int error = 0;             // the errno, for a failed read or write
  int32_t message = 0;       // the number of the message being read; 0 before the first
  Token count;               // kMalformedCount: the token, while its reader lives
  OrderNotFiled order = {};  // kInternalError: the order the table does not file
};

// The one line on `err` that says why the run stopped.
void report_stop(const Stop& stop, LineSink& err);

// Carries out `message`, whose id is `id`, writing its TRADE lines and
// then its QUOTE line.
// Throws std::bad_alloc when memory runs out, and OrderNotFiled when the
// book hands the order table an order it does not file.
void carry_out(Session& session, const Message& message, int32_t id, LineSink& out);

// The whole run; returns the exit status. Kept a function of its own, so
// that the loop, inlined into it, does not share the caller's inlining
// budget.
[[gnu::noinline]] int run_matcher(Session& session, ByteSource& input, LineSink& out,
                                  LineSink& err);

#endif  // MATCHER_MESSAGE_LOOP_H_
