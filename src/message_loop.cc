#include "message_loop.h"

#include <bit>
#include <cstddef>
#include <new>
#include <optional>
#include <utility>

#include "diagnostic/diagnostic.h"
#include "input/message_window.h"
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

// Whether the loop reads ahead: either side's index is large enough for
// its searches to miss the cache. Asked where the one pass over the window
// fails, at the end of each block of input and at a message it leaves to
// the token reader, so that the loop that does not read ahead pays nothing
// a message for the question.
inline bool either_side_holds(const Session& s, size_t levels) {
  return s.buy_book.level_count() >= levels || s.sell_book.level_count() >= levels;
}
inline bool reads_ahead(const Session& s) {
  return either_side_holds(s, s.prefetch_from_levels);
}

// How many messages the loop reads ahead once the book is large, and how
// many once it is larger still. Each message read ahead asks the cache for
// one step of what it will search at each message carried out before it
// (prefetch_step()). A cancel's search is a chain of four loads, each
// behind the one before: its id's cells in the order table, the slot they
// name, then the slot's level and neighbours and the index's lowest inner
// node on the way to its price, then that node's leaf. An order's rest is
// a chain of two: the index's lowest inner node, then its leaf. While the
// index's lowest inner nodes stay in the cache, one message ahead, for the
// leaf and the cells, is as far as pays: the steps before them cost more
// work than they save.
constexpr int32_t kNearAhead = 1;
constexpr int32_t kFarAhead = 4;

// The levels from which the loop reads kFarAhead messages ahead, as a
// multiple of those from which it reads ahead at all: 128K levels by
// default, whose lowest inner nodes outgrow the second-level cache.
constexpr size_t kFarLevelsFactor = 8;

inline size_t far_levels(const Session& s) {
  const size_t near = s.prefetch_from_levels;
  return near > SIZE_MAX / kFarLevelsFactor ? SIZE_MAX : near * kFarLevelsFactor;
}
inline bool reads_far_ahead(const Session& s) {
  return either_side_holds(s, far_levels(s));
}

// Asks the cache for the step of what `message`, read ahead kDistance
// messages before it is carried out by a loop that reads kAhead messages
// ahead, will search, on the book as it stands between messages: hints
// alone, which change nothing, each reading only what the step before
// fetched.
//
// A BUY or SELL searches its own side's index where it rests behind the
// best, if that index is large: its lowest inner node at distance 2, then
// its leaf at distance 1, with the descent left for the rest to take. A
// CANCEL's steps start as it is read ahead: the order table's cells for
// its id, then the slots they name; then it finds its order and fetches
// the order's level and neighbours and the lowest inner node on the way to
// the leaf the level's removal would search, then that leaf.
// A BUY's or SELL's step at distance 1 or 2, on its own side `own`.
template <int32_t kDistance, typename Own, typename Opposite>
[[gnu::always_inline]] inline void prefetch_rest_step(const Own& own, const Opposite& opposite,
                                                      int32_t price, size_t min_levels) {
  if constexpr (kDistance == 1) {
    own.prefetch_rest(price, opposite, min_levels);
  } else {
    own.prefetch_rest_path(price, opposite, min_levels);
  }
}
template <int32_t kAhead, int32_t kDistance>
[[gnu::always_inline]] inline void prefetch_step(Session& s, const Message& message) {
  static_assert(kDistance >= 1 && kDistance <= kAhead);
  const size_t min_levels = s.prefetch_from_levels;
  if (message.kind == Kind::kCancel) {
    const int32_t id = id_of_message_number(message.k);
    constexpr int32_t kStep = kAhead - kDistance;
    if constexpr (kStep == 0) {
      s.order_table.prefetch(id);
    } else if constexpr (kStep == 1) {
      s.order_table.prefetch_slots(id);
    } else if (const Order* order = s.order_table.find(id)) {
      prefetch_cancel<kStep == 3>(*order, s.buy_book, s.sell_book, min_levels);
    }
  } else if constexpr (kDistance <= 2) {
    if (message.kind == Kind::kBuy) {
      prefetch_rest_step<kDistance>(s.buy_book, s.sell_book, message.price, min_levels);
    } else if (message.kind == Kind::kSell) {
      prefetch_rest_step<kDistance>(s.sell_book, s.buy_book, message.price, min_levels);
    }
  }
}
template <int32_t kAhead, int32_t... kDistance>
[[gnu::always_inline]] inline void prefetch_step(Session& s, const Message& message,
                                                 int32_t distance,
                                                 std::integer_sequence<int32_t, kDistance...>) {
  ((distance == kDistance + 1 ? prefetch_step<kAhead, kDistance + 1>(s, message) : void()), ...);
}

// The messages read ahead, at their numbers modulo its size: a power of
// two with room for the message in hand as well.
template <int32_t kAhead>
struct AheadRing {
  static constexpr int32_t kSize = std::bit_ceil(static_cast<uint32_t>(kAhead) + 1);
  Message& operator[](int32_t number) { return messages[number & (kSize - 1)]; }
  Message messages[kSize];
};

// The messages read ahead before, each a step nearer, where the loop holds
// kAhead - 1 of them, as it does but at a block's end: each step compiled
// for its distance.
template <int32_t kAhead, int32_t... kDistance>
[[gnu::always_inline]] inline void step_held(Session& s, AheadRing<kAhead>& ring, int32_t id,
                                             std::integer_sequence<int32_t, kDistance...>) {
  (prefetch_step<kAhead, kDistance + 1>(s, ring[id + kDistance + 1]), ...);
}

// The run from message `id` on, each message read ahead where it lies
// whole in the reader's window, while the one before is carried out (see
// message_loop.h); returns what stopped it, if anything, naming the message
// carried out or read the usual way, never one read ahead. The loop
// without reading ahead hands the run over for good once the book is
// large, and this loop hands it to run_far_ahead() once it is larger: a
// book that shrinks again pays a few instructions a message.
// A function of its own, with its own handlers, and flattened, so that what
// it inlines leaves the other loop's callees with one call each: a second
// copy of the loop inlined there pushed GCC's growth limits into calls of
// the book's and the report's functions, and a way back into that loop
// cost it registers.
//
// The messages it runs, from `first` to the count, are one argument, so
// that with the rest and the result's address every argument has a
// register: one passed on the stack gave the loop that calls it a frame
// pointer, a register fewer for the whole loop.
struct MessageRange {
  int32_t first;
  int32_t count;
};
[[gnu::noinline, gnu::flatten]] std::optional<Stop> run_far_ahead(Session& session, TokenReader& in,
                                                                  MessageRange range, LineSink& out,
                                                                  LineSink& err);
[[gnu::noinline, gnu::flatten]] std::optional<Stop> run_ahead(Session& session, TokenReader& in,
                                                              MessageRange range, LineSink& out,
                                                              LineSink& err) {
  int32_t id = range.first;
  const int32_t count = range.count;
  try {
    // The first message token by token, which reads every message as the
    // one pass does where that decides: a second copy of the pass, inlined,
    // made calls of what the loop inlines. Into a copy, so that the message
    // in hand need not live in memory.
    Message first;
    if (!read_message_by_tokens(in, id, first, err)) [[unlikely]] {
      return Stop{Stop::Cause::kInputFailed, in.error(), id + 1, {}};
    }
    Message message = first;
    for (;;) {
      const int32_t next_id = id + 1;
      // A failed pass leaves `next` half written and the reader as it was.
      Message next;
      const bool ahead = next_id < count && message_window::read_message_in_window(in, next);
      if (ahead) [[likely]] {
        prefetch_step<kNearAhead, kNearAhead>(session, next);
      }
      carry_out_in_loop(session, message, id, out);
      if (out.failed()) [[unlikely]] {
        return Stop{Stop::Cause::kOutputFailed, out.error(), id + 1, {}};
      }
      id = next_id;
      if (id == count) break;
      if (!ahead) [[unlikely]] {
        if (reads_far_ahead(session)) {
          return run_far_ahead(session, in, MessageRange{id, count}, out, err);
        }
        // read_message's own pass would fail again on the reader as the
        // failed one left it.
        Message read;
        if (!read_message_by_tokens(in, id, read, err)) {
          return Stop{Stop::Cause::kInputFailed, in.error(), id + 1, {}};
        }
        next = read;
      }
      message = next;
    }
  } catch (const std::bad_alloc&) {
    return Stop{Stop::Cause::kOutOfMemory, 0, id + 1, {}};
  } catch (const OrderNotFiled& order) {
    return Stop{Stop::Cause::kInternalError, 0, id + 1, {}, order};
  }
  return flush_at_end(out, id);
}

// run_ahead() for a larger book: each message read ahead up to kFarAhead
// messages before it is carried out. Its own function, as run_ahead() is,
// and the one that runs a large book to its end.
std::optional<Stop> run_far_ahead(Session& session, TokenReader& in, MessageRange range,
                                  LineSink& out, LineSink& err) {
  constexpr int32_t kAhead = kFarAhead;
  int32_t id = range.first;
  const int32_t count = range.count;
  try {
    // The first message token by token, which reads every message as the
    // one pass does where that decides: a second copy of the pass, inlined,
    // made calls of what the loop inlines.
    Message first;
    if (!read_message_by_tokens(in, id, first, err)) [[unlikely]] {
      return Stop{Stop::Cause::kInputFailed, in.error(), id + 1, {}};
    }
    // The message in hand, and messages id + 1 to id + queued, read ahead.
    AheadRing<kAhead> ahead;
    ahead[id] = first;
    int32_t queued = 0;
    for (;;) {
      // The messages read ahead before, each a step nearer, the nearest
      // first; then those the window holds, up to kAhead. A failed pass
      // leaves its message half written and the reader as it was, and the
      // next message carried out tries again.
      if (queued == kAhead - 1) [[likely]] {
        step_held<kAhead>(session, ahead, id, std::make_integer_sequence<int32_t, kAhead - 1>{});
        Message& next = ahead[id + kAhead];
        if (id + kAhead < count && message_window::read_message_in_window(in, next)) {
          queued = kAhead;
          prefetch_step<kAhead, kAhead>(session, next);
        }
      } else {
        constexpr auto kDistances = std::make_integer_sequence<int32_t, kAhead>{};
        for (int32_t distance = 1; distance <= queued; ++distance) {
          prefetch_step<kAhead>(session, ahead[id + distance], distance, kDistances);
        }
        while (queued < kAhead && id + queued + 1 < count) {
          Message& next = ahead[id + queued + 1];
          if (!message_window::read_message_in_window(in, next)) break;
          ++queued;
          prefetch_step<kAhead>(session, next, queued, kDistances);
        }
      }
      carry_out_in_loop(session, ahead[id], id, out);
      if (out.failed()) [[unlikely]] {
        return Stop{Stop::Cause::kOutputFailed, out.error(), id + 1, {}};
      }
      ++id;
      if (id == count) break;
      if (queued == 0) [[unlikely]] {
        // read_message's own pass would fail again on the reader as the
        // failed one left it.
        Message read;
        if (!read_message_by_tokens(in, id, read, err)) {
          return Stop{Stop::Cause::kInputFailed, in.error(), id + 1, {}};
        }
        ahead[id] = read;
      } else {
        --queued;
      }
    }
  } catch (const std::bad_alloc&) {
    return Stop{Stop::Cause::kOutOfMemory, 0, id + 1, {}};
  } catch (const OrderNotFiled& order) {
    return Stop{Stop::Cause::kInternalError, 0, id + 1, {}, order};
  }
  return flush_at_end(out, id);
}

// The loop that reads ahead as far as the book's size calls for.
inline std::optional<Stop> run_ahead_from(Session& session, TokenReader& in, MessageRange range,
                                          LineSink& out, LineSink& err) {
  if (reads_far_ahead(session)) return run_far_ahead(session, in, range, out, err);
  return run_ahead(session, in, range, out, err);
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
  // A book that is large from the start, as tests make it.
  if (id < count.count && reads_ahead(session)) {
    return run_ahead_from(session, in, MessageRange{id, count.count}, out, err);
  }
  try {
    for (; id < count.count; ++id) {
      // read_message, asking where its pass fails whether to read ahead.
      Message message;
      if (!message_window::read_message_in_window(in, message)) [[unlikely]] {
        if (reads_ahead(session)) {
          return run_ahead_from(session, in, MessageRange{id, count.count}, out, err);
        }
        // Into a copy, as read_message reads it.
        Message read;
        if (!read_message_by_tokens(in, id, read, err)) {
          return Stop{Stop::Cause::kInputFailed, in.error(), id + 1, {}};
        }
        message = read;
      }
      carry_out_in_loop(session, message, id, out);
      if (out.failed()) [[unlikely]] {
        return Stop{Stop::Cause::kOutputFailed, out.error(), id + 1, {}};
      }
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
