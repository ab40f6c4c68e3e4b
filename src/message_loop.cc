#include "message_loop.h"

#include <new>
#include <optional>

#include "diagnostic/diagnostic.h"
#include "report/report.h"

namespace {

using Kind = Message::Kind;

// The id of the order that message number `k` created: k - 1, wrapping
// for the lowest k to the highest id, which no message of a run has, since
// ids are below the count.
inline int32_t id_of_message_number(int32_t k) {
  return static_cast<int32_t>(static_cast<uint32_t>(k) - 1);
}

// A BUY or SELL message: its slot from the table, then the book, which
// files the order with the table if it rests. One function for both kinds,
// compiled for each, so that neither tests the kind again.
template <Kind kKind>
[[gnu::always_inline]] inline void carry_out_order(Session& s, const Message& message, int32_t id,
                                                   LineSink& out) {
  Order& order = s.order_table.put(id, message.quantity, message.price);
  if constexpr (kKind == Kind::kBuy) {
    process_buy(order, s.buy_book, s.sell_book, s.trades, out, s.order_table);
  } else {
    process_sell(order, s.sell_book, s.buy_book, s.trades, out, s.order_table);
  }
}

// carry_out, inlined into the loop like process_message.
[[gnu::always_inline]] inline void carry_out_in_loop(Session& s, const Message& message, int32_t id,
                                                     LineSink& out) {
  switch (message.kind) {
    case Kind::kNone:
      break;
    case Kind::kBuy:
      carry_out_order<Kind::kBuy>(s, message, id, out);
      break;
    case Kind::kSell:
      carry_out_order<Kind::kSell>(s, message, id, out);
      break;
    case Kind::kCancel: {
      // The table files exactly the orders that the book rests, so a k that
      // names anything else (a finished order, a message that is no order,
      // this one, a later one or none) finds nothing and changes nothing.
      if (Order* order = s.order_table.find(id_of_message_number(message.k))) {
        cancel_in_book(*order, s.buy_book, s.sell_book, s.order_table);
      }
      break;
    }
  }
  if (s.best_changed) {
    s.quotes.write(out, best_level(s.buy_book), best_level(s.sell_book));
    s.best_changed = false;
  } else {
    s.quotes.repeat(out);
  }
}

}  // namespace

void carry_out(Session& s, const Message& message, int32_t id, LineSink& out) {
  carry_out_in_loop(s, message, id, out);
}

namespace {

// The end of a run that reached its end: what `out` holds back goes out
// before the run counts as done, and a write that fails here is named by
// the last message, whose lines it held. Out of line, so that the loop
// before it is compiled as without it: inlined, it turned a number reader
// that the loop inlines into a call, about 1% more instructions a message.
[[gnu::noinline]] std::optional<Stop> flush_at_end(LineSink& out, int32_t last_message) {
  out.flush();
  if (out.failed()) return Stop{Stop::Cause::kOutputFailed, out.error(), last_message, {}};
  return std::nullopt;
}

// read_message, then carry_out, inlined into the loop so that the
// compiler's growth limits cannot split it off. Returns false, with `stop`
// set, when the run cannot go on.
[[gnu::always_inline]] inline bool process_message(Session& session, TokenReader& in, int32_t id,
                                                   LineSink& out, LineSink& err, Stop& stop) {
  Message message;
  if (!read_message(in, id, message, err)) [[unlikely]] {
    stop = Stop{Stop::Cause::kInputFailed, in.error(), id + 1, {}};
    return false;
  }
  carry_out_in_loop(session, message, id, out);
  if (out.failed()) [[unlikely]] {
    stop = Stop{Stop::Cause::kOutputFailed, out.error(), id + 1, {}};
    return false;
  }
  return true;
}

// The run from the count on; returns what stopped it, if anything. Memory
// that runs out while messages are read, and an order the table does not
// file, are caught here, so that the message's id can live in a register
// rather than be stored for a handler outside.
[[gnu::always_inline]] inline std::optional<Stop> run_messages(Session& session, TokenReader& in,
                                                               LineSink& out, LineSink& err) {
  const CountResult count = read_count(in);
  switch (count.status) {
    case CountResult::Status::kNoInput:
      return std::nullopt;
    case CountResult::Status::kMalformed:
      return Stop{Stop::Cause::kMalformedCount, 0, 0, count.token};
    case CountResult::Status::kInputFailed:
      return Stop{Stop::Cause::kInputFailed, in.error(), 0, {}};
    case CountResult::Status::kCount:
      break;
  }
  int32_t id = 0;
  try {
    Stop stop;
    for (; id < count.count; ++id) {
      if (!process_message(session, in, id, out, err, stop)) return stop;
    }
  } catch (const std::bad_alloc&) {
    return Stop{Stop::Cause::kOutOfMemory, 0, id + 1, {}};
  } catch (const OrderNotFiled& order) {
    return Stop{Stop::Cause::kInternalError, 0, id + 1, {}, order};
  }
  // Here `id` is the count, the number of the last message: the loop
  // keeps it live anyway, while the count would have to outlive the loop,
  // which changed the loop's registers.
  return flush_at_end(out, id);
}

}  // namespace

void report_stop(const Stop& stop, LineSink& err) {
  Diagnostic line;
  if (stop.message > 0) line.add("message ").add_number(stop.message).add(": ");
  switch (stop.cause) {
    case Stop::Cause::kMalformedCount:
      line.add("the message count ").add_quoted(stop.count).add(kNotANumber);
      break;
    case Stop::Cause::kInputFailed:
      line.add("cannot read standard input: ").add_error(stop.error);
      break;
    case Stop::Cause::kOutputFailed:
      line.add("cannot write standard output: ").add_error(stop.error);
      break;
    case Stop::Cause::kOutOfMemory:
      line.add("out of memory");
      break;
    case Stop::Cause::kInternalError:
      line.add("internal error: order ").add_number(int64_t{stop.order.id} + 1);
      line.add(" at price ").add_number(stop.order.price).add(" is not in the order table; ");
      line.add("stopping rather than keep a slot that another order may take");
      break;
  }
  line.put(err);
}

int run_matcher(Session& session, ByteSource& input, LineSink& out, LineSink& err) {
  std::optional<Stop> stop;
  try {
    TokenReader in(input);
    stop = run_messages(session, in, out, err);
    // Here, while the reader that holds a malformed count's token lives.
    if (stop) report_stop(*stop, err);
  } catch (const std::bad_alloc&) {
    // Before any message is read: the reader's buffer.
    stop = Stop{Stop::Cause::kOutOfMemory, 0, 0, {}};
    report_stop(*stop, err);
  }
  return stop ? 1 : 0;
}
