// The message loop: reads the message count and the messages, keeps the
// order table, hands orders to the book and cancellations to the
// cancellation, and writes a QUOTE line after every message.
//
// A Session owns everything one run keeps: the node pool, both book sides
// and the order table; the book's levels link the table's slots. Report lines go
// to `out`, diagnostics to `err`; neither is owned.
//
// Odd input is answered without stopping the run: a message whose fields
// cannot be read is rejected (it changes nothing, still counts as a message
// and still gets its QUOTE line) with one line on `err`. The run stops early,
// with exit status 1 and one line on `err`, only when the count is not a
// number, input cannot be read, output cannot be written, or memory runs
// out.
#ifndef MATCHER_MESSAGE_LOOP_H_
#define MATCHER_MESSAGE_LOOP_H_

#include <cstdint>
#include <string_view>

#include "book/node_pool.h"
#include "book/order_book.h"
#include "byte_source.h"
#include "keyword.h"
#include "order_table.h"
#include "report/line_sink.h"
#include "report/report.h"
#include "token_reader.h"

struct Session {
  Session() = default;
  // For tests: an order table of small chunks and a small first index,
  // which short runs outgrow.
  Session(int table_chunk_bits, int table_index_bits)
      : order_table(table_chunk_bits, table_index_bits) {}

  // Declared before the sides, which allocate from the pool and hand
  // finished orders to the table, so that both outlive them.
  NodePool pool;
  OrderTable order_table;
  BuySide buy_book{&pool, &order_table};
  SellSide sell_book{&pool, &order_table};
  QuoteWriter quotes;
};

struct CountResult {
  enum class Status { kCount, kNoInput, kMalformed, kInputFailed };
  Status status;
  int32_t count = 0;
};

// Reads the message count; reports a malformed one on `err`.
CountResult read_count(TokenReader& in, LineSink& err);

// One message as read: a BUY or SELL with its fields, a CANCEL with its
// message number, or kNone for a message that changes nothing (empty,
// unrecognised or rejected).
struct Message {
  using Kind = Keyword;
  Kind kind = Kind::kNone;
  int32_t quantity = 0;
  int32_t price = 0;
  int32_t k = 0;  // CANCEL: the message number of the order to withdraw
};

// Reads the message with zero-based index `index`; a rejected message is
// reported on `err` and read as kNone. Returns false when a read failed.
bool read_message(TokenReader& in, int32_t index, Message& message, LineSink& err);

// Carries out `message`, writing its TRADE lines and then its QUOTE line.
// Throws std::bad_alloc when memory runs out.
void carry_out(Session& session, const Message& message, int32_t index, LineSink& out);

// The diagnostic for memory that ran out before the first message.
inline constexpr std::string_view kOutOfMemoryLine = "matcher: out of memory\n";

// The whole run; returns the exit status.
int run_matcher(Session& session, ByteSource& input, LineSink& out, LineSink& err);

#endif  // MATCHER_MESSAGE_LOOP_H_
