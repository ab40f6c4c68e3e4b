/*
 * Turns order events, one text line per call, into a numbered stream of new-order and cancel
 * messages. convert_line reads the row and, before the first event when seeding is on, places the
 * opening book as seeds; convert_event then sends the row to new_order or order_event. These share
 * one Conversion: the order map gives the order's latest message number and what is left of it,
 * and seeds stand in for orders placed before the file. With requeue on, queues per side and price
 * also keep the arrival order, so lines must come in file order. Failures return false with the
 * reason in `error`.
 */
#include "conversion.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "book_row.h"
#include "integer_field.h"
#include "message_out.h"
#include "order_map.h"
#include "price_ticks.h"
#include "queues.h"
#include "row.h"

namespace lobster {

namespace {

constexpr uint32_t kInt32Max = 2147483647;

// The range checks below rely on these numbers being consecutive: kNew to kHalt are the known
// types, kNew to kVisibleExecution those that can change the visible book. The type is uint64_t so
// that values compare directly with a parsed magnitude.
enum EventType : uint64_t {
  kNew = 1,
  kPartialCancel = 2,
  kDeletion = 3,
  kVisibleExecution = 4,
  kHiddenExecution = 5,
  kCrossTrade = 6,
  kHalt = 7,
};

std::string text_of(const Integer& value) {
  std::string text;
  append_integer(text, value);
  return text;
}

// Returns false so that a caller can fail in one statement. The text is taken by value, so `error`
// itself may be passed as the source, as seed_book does.
bool fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Room for `messages` more messages, as the count line holds at most
// 2147483647.
bool room_for(const Conversion& conversion, uint32_t messages, std::string& error) {
  // Subtracting from the limit, not adding to the count, keeps the test from wrapping: for 2
  // messages the count may be at most 2147483645.
  if (conversion.out.count <= kInt32Max - messages) return true;
  return fail(error, "more than 2147483647 messages to write");
}

std::string placed_on(const Integer& id, uint64_t line) {
  return "order " + text_of(id) + " (placed on line " + std::to_string(line) + ")";
}

// Relies on convert_event having refused a size that is not positive. Everything that can be
// refused is tested before the first write, so a failing row leaves no message and no map entry.
bool new_order(Conversion& conversion, uint64_t number, const Row& row, bool buy,
               std::string& error) {
  if (row.size.wide || row.size.magnitude > kInt32Max) {
    return fail(error, "size " + text_of(row.size) + " is above 2147483647");
  }
  const OrderId id{row.order_id.magnitude, row.order_id.negative};
  // An id beyond 64 bits cannot be a key of the map, so the duplicate test is left out for it.
  // Such a row is refused further down, after its price, so a fault in the price is told first.
  if (!row.order_id.wide) {
    // An id stays taken after its order is gone: ended_line tells that it was used, and 0 means it
    // was not.
    const Lookup known = find_order(conversion.orders, id);
    if (known.live != nullptr || known.ended_line != 0) {
      return fail(error,
                  "order id " + text_of(row.order_id) + " was placed before, on line " +
                      std::to_string(known.live != nullptr ? known.live->line : known.ended_line));
    }
  }
  const ConversionSettings& settings = conversion.settings;
  const Ticks ticks = price_ticks(row.price, settings.tick, settings.round, buy);
  switch (ticks.status) {
    case TicksStatus::kOk:
      break;
    case TicksStatus::kNotPositive:
      return fail(error, "price " + text_of(row.price) + " is not positive");
    case TicksStatus::kNotWhole:
      return fail(error, "price " + text_of(row.price) + " is not a whole number of ticks of " +
                             text_of(settings.tick) + " (--round rounds it)");
    case TicksStatus::kAboveInt32:
      return fail(error, "price " + text_of(row.price) + " is " + ticks.above_limit +
                             " ticks, above 2147483647");
  }
  if (row.order_id.wide) {
    return fail(error, "order id " + text_of(row.order_id) + " is beyond 64 bits");
  }
  if (!room_for(conversion, 1, error)) return false;
  const auto size = static_cast<uint32_t>(row.size.magnitude);
  Order order;
  order.line = number;
  order.message = put_order(conversion.out, buy, size, ticks.ticks);
  order.remaining = size;
  order.ticks = ticks.ticks;
  order.buy = buy;
  insert_order(conversion.orders, id, order);
  if (settings.requeue)
    join_queue(conversion.queues, buy, ticks.ticks,
               {id.magnitude, order.message, id.negative, false});
  return true;
}

// `order` may refer to the map entry that end_order ends, so the queue, which needs its side,
// ticks and message, is left first.
void finish_order(Conversion& conversion, OrderId id, const Order& order) {
  if (conversion.settings.requeue) {
    leave_queue(conversion.queues, order.buy, order.ticks, order.message);
  }
  end_order(conversion.orders, id);
}

// Re-places what rests of the order of message `from` at its price and of
// every order behind it there, in their order: a CANCEL and a new order
// each, so that the queue keeps its order with the first of them placed
// anew.
bool replace_from(Conversion& conversion, bool buy, uint32_t ticks, uint32_t from,
                  std::string& error) {
  // With no queue at this price there is nothing to place anew, and nothing is written.
  Queue* const queue = find_queue(conversion.queues, buy, ticks);
  if (queue == nullptr) return true;
  // Example: A has 100 left and B behind it 50, and 30 of A is cancelled. The loop writes cancel
  // A, new 70, cancel B, new 50, so A still stands ahead of B. Cancelling and placing A alone
  // would have put it behind B.
  for (auto entry = entry_of(*queue, from); entry != queue->end(); ++entry) {
    if (!room_for(conversion, 2, error)) return false;
    uint32_t* message = nullptr;
    uint32_t remaining = 0;
    // A seeded entry carries the seed's index in id_magnitude; other entries carry the order's id,
    // which must still be live in the map. That is why finished orders have to leave the queue.
    if (entry->seeded) {
      Seed& seed = conversion.seeding.seeds[entry->id_magnitude];
      message = &seed.message;
      remaining = seed.remaining;
    } else {
      Order* const order =
          find_order(conversion.orders, OrderId{entry->id_magnitude, entry->id_negative}).live;
      message = &order->message;
      remaining = order->remaining;
    }
    // The cancel must name the old number, so it goes out before the new one is stored. The new
    // number goes to both the queue entry and the order or seed, as later calls look up the entry
    // by the number the order holds.
    put_cancel(conversion.out, *message);
    *message = entry->message = put_order(conversion.out, buy, remaining, ticks);
  }
  return true;
}

// Writes the rest of an order placed anew after a part of it went.
bool replace_rest(Conversion& conversion, bool buy, uint32_t ticks, uint32_t& message,
                  uint32_t remaining, std::string& error) {
  // replace_from needs no `remaining`: it reads what is left from the order or seed itself, so
  // callers must have lowered that already. It also updates `message` through the queue entry.
  if (conversion.settings.requeue) return replace_from(conversion, buy, ticks, message, error);
  if (!room_for(conversion, 2, error)) return false;
  put_cancel(conversion.out, message);
  message = put_order(conversion.out, buy, remaining, ticks);
  return true;
}

std::string side_name(bool buy) {
  return buy ? "bid" : "ask";
}

// The seed at the event's price with something left of it, or none.
Seed* seed_at(Conversion& conversion, const Row& row) {
  const bool buy = equals(row.direction, 1);
  const ConversionSettings& settings = conversion.settings;
  const Ticks ticks = price_ticks(row.price, settings.tick, settings.round, buy);
  // A price that gives no whole tick count can match no seed, and the event then counts as
  // unplaced.
  if (ticks.status != TicksStatus::kOk) return nullptr;
  for (Seed& seed : conversion.seeding.seeds) {
    // Used-up seeds stay in the vector with nothing remaining, as queue entries refer to seeds by
    // index and removing one would shift the others.
    if (seed.remaining != 0 && seed.buy == buy && seed.ticks == ticks.ticks) return &seed;
  }
  return nullptr;
}

// An event of types 2 to 4 of an order placed before the file, taken from
// the seed at its price.
bool take_from_seed(Conversion& conversion, uint64_t type, const Row& row, Seed& seed,
                    std::string& error) {
  // A seed holds a whole level, not one order, so the event takes its own size even for a
  // deletion. A larger size takes what is left: 500 from a seed with 300 left takes 300.
  const uint32_t take = row.size.wide || row.size.magnitude > seed.remaining
                            ? seed.remaining
                            : static_cast<uint32_t>(row.size.magnitude);
  seed.remaining -= take;
  ++conversion.seeding.taken;
  MessageOut& out = conversion.out;
  if (type == kVisibleExecution) {
    // The execution is replayed as an order of the opposite side, at the seed's price and of the
    // size taken, cancelled right after so that no unfilled rest of it stays in the book. Without
    // replay the execution writes nothing and just lowers the seed.
    if (conversion.settings.replay) {
      if (!room_for(conversion, 2, error)) return false;
      put_cancel(out, put_order(out, !seed.buy, take, seed.ticks));
    }
  } else if (seed.remaining != 0) {
    return replace_rest(conversion, seed.buy, seed.ticks, seed.message, seed.remaining, error);
  } else {
    if (!room_for(conversion, 1, error)) return false;
    put_cancel(out, seed.message);
  }
  if (seed.remaining == 0 && conversion.settings.requeue) {
    leave_queue(conversion.queues, seed.buy, seed.ticks, seed.message);
  }
  return true;
}

// An event of types 2 to 4.
bool order_event(Conversion& conversion, uint64_t type, const Row& row, std::string& error) {
  const OrderId id{row.order_id.magnitude, row.order_id.negative};
  Lookup known;
  // For an id beyond 64 bits `known` stays empty, so the row is handled like one of an order not
  // placed in the file.
  if (!row.order_id.wide) known = find_order(conversion.orders, id);
  Order* const order = known.live;
  if (order == nullptr) {
    if (known.ended_line != 0) {
      return fail(error, placed_on(row.order_id, known.ended_line) + " is already gone");
    }
    // The order map comes first; a seed is tried just for an id that the file has not placed.
    if (conversion.seeding.on) {
      if (Seed* const seed = seed_at(conversion, row)) {
        return take_from_seed(conversion, type, row, *seed, error);
      }
    }
    ++conversion.skipped.unplaced;
    return true;
  }
  MessageOut& out = conversion.out;
  // A deletion cancels whatever is left of the order and does not look at the row's size, so it
  // stands before the size test.
  if (type == kDeletion) {
    if (!room_for(conversion, 1, error)) return false;
    put_cancel(out, order->message);
    finish_order(conversion, id, *order);
    return true;
  }
  if (row.size.wide || row.size.magnitude > order->remaining) {
    return fail(error, "size " + text_of(row.size) + " is more than the " +
                           std::to_string(order->remaining) + " left of " +
                           placed_on(row.order_id, order->line));
  }
  const auto size = static_cast<uint32_t>(row.size.magnitude);
  // Lowered before replace_rest is called, since replace_from reads the rest from the map. An
  // order of 100 with a cancel of 40 is then placed anew with 60.
  order->remaining -= size;
  if (type == kPartialCancel) {
    if (order->remaining != 0) {
      return replace_rest(conversion, order->buy, order->ticks, order->message, order->remaining,
                          error);
    }
    if (!room_for(conversion, 1, error)) return false;
    put_cancel(out, order->message);
    finish_order(conversion, id, *order);
    return true;
  }
  // For a resting sell with 100 left at 50 ticks and an execution of 40, this writes a buy of 40
  // at 50 and its cancel. The resting order keeps its message number and its place, with 60 left
  // in the map.
  if (conversion.settings.replay) {
    if (!room_for(conversion, 1, error)) return false;
    const uint32_t placed = put_order(out, !order->buy, size, order->ticks);
    if (!room_for(conversion, 1, error)) return false;
    put_cancel(out, placed);
  }
  // An order executed in full gets no cancel message of its own; just the map and the queue forget
  // it.
  if (order->remaining == 0) finish_order(conversion, id, *order);
  return true;
}

// The book before the first event: `book`, the order-book row after it,
// with the event undone where the row shows its price or would show it
// (a better price than the side's worst shown, or a side with fewer than
// its N levels). What the event changed beyond the N levels is not known,
// nor is a level that its new order pushed out of them. A row that the
// event cannot have left is a fault of the order-book file.
bool undo_first_event(BookRow& book, const ConversionSettings& settings, const Row& row,
                      std::string& error) {
  const bool buy = equals(row.direction, 1);
  if (row.type.negative || row.type.wide || row.type.magnitude < kNew ||
      row.type.magnitude > kVisibleExecution || (!buy && !equals(row.direction, -1)) ||
      row.size.negative || row.size.wide || row.size.magnitude == 0) {
    return true;  // no change to the book, or a fault of the row, told as the row's
  }
  const Ticks ticks = price_ticks(row.price, settings.tick, settings.round, buy);
  if (ticks.status != TicksStatus::kOk) return true;
  std::vector<BookLevel>& side = buy ? book.bids : book.asks;
  const bool full = buy ? book.bids_full : book.asks_full;
  // Sides are sorted best first, bids falling and asks rising, so `at` ends on the event's level
  // or on the place where it would be inserted.
  size_t at = 0;
  while (at < side.size() && (buy ? side[at].ticks > ticks.ticks : side[at].ticks < ticks.ticks)) {
    ++at;
  }
  const bool shown = at < side.size() && side[at].ticks == ticks.ticks;
  // Example: for bids at 100, 99 and 97, a price of 98 stops at the 97 and is in view. A price of
  // 96 runs off the end: it is in view if the side has fewer than its N levels, and unknown if the
  // side is full.
  const bool in_view = at < side.size() || !full;
  const uint64_t size = row.size.magnitude;
  const std::string where = side_name(buy) + " price " + text_of(row.price);
  if (row.type.magnitude == kNew) {
    // A level showing 500 after a new order of 200 held 300 before it. One that held nothing else
    // is removed, so that no seed of size 0 is placed.
    if (shown && side[at].size >= size) {
      side[at].size -= size;
      if (side[at].size == 0) side.erase(side.begin() + static_cast<ptrdiff_t>(at));
      return true;
    }
    if (!shown && !in_view) return true;
    return fail(error, "the first event places " + std::to_string(size) + " at " + where +
                           ", but this row shows " +
                           (shown ? "only " + std::to_string(side[at].size) : "nothing") +
                           " there");
  }
  if (shown) {
    // Tested by subtraction, as the sum itself would wrap round in 64 bits.
    if (side[at].size > UINT64_MAX - size) {
      return fail(error, "the first event's size and the row's at " + where +
                             " add up to more than 64 bits");
    }
    side[at].size += size;
    return true;
  }
  if (!in_view) return true;
  // A partial cancel leaves some of its order behind, so its price must still show. A deletion or
  // an execution may have emptied the level, which is then put back below with the event's size.
  if (row.type.magnitude == kPartialCancel) {
    return fail(error, "the first event cancels a part of an order at " + where +
                           ", where this row shows none left");
  }
  side.insert(side.begin() + static_cast<ptrdiff_t>(at), BookLevel{ticks.ticks, size});
  return true;
}

// Places the seeds, bids then asks, each side best first.
bool seed_book(Conversion& conversion, const Row& first_event, std::string& error) {
  Seeding& seeding = conversion.seeding;
  // Cleared first, so the book is seeded once, at the first event row, even when there is no
  // order-book row to seed from.
  seeding.pending = false;
  if (!seeding.have_row) return true;
  BookRow& book = seeding.first;
  // Marks the fault as one of the order-book row by setting book_fault_line. Running out of
  // messages below does not go through here, as that is no fault of that row.
  const auto book_fault = [&](std::string text) {
    conversion.book_fault_line = seeding.first_line;
    return fail(error, std::move(text));
  };
  if (!undo_first_event(book, conversion.settings, first_event, error)) return book_fault(error);
  // Equal prices are refused too: a best bid of 100 against a best ask of 100 counts as crossed.
  if (!book.bids.empty() && !book.asks.empty() && book.bids[0].ticks >= book.asks[0].ticks) {
    return book_fault("the book before the first event is crossed: its best bid, at " +
                      std::to_string(book.bids[0].ticks) +
                      " ticks, is not below its best ask, at " +
                      std::to_string(book.asks[0].ticks));
  }
  // Sizes on both sides are checked before any seed is placed, as they are narrowed to 32 bits
  // below. A level that is too large is thus reported with no seed written.
  for (const bool buy : {true, false}) {
    for (const BookLevel& level : buy ? book.bids : book.asks) {
      if (level.size > kInt32Max) {
        return book_fault("size " + std::to_string(level.size) + " at the " + side_name(buy) +
                          " of " + std::to_string(level.ticks) +
                          " ticks, before the first event, is above 2147483647");
      }
    }
  }
  for (const bool buy : {true, false}) {
    for (const BookLevel& level : buy ? book.bids : book.asks) {
      if (!room_for(conversion, 1, error)) return false;
      Seed seed;
      seed.message = put_order(conversion.out, buy, static_cast<uint32_t>(level.size), level.ticks);
      seed.remaining = static_cast<uint32_t>(level.size);
      seed.ticks = level.ticks;
      seed.buy = buy;
      // The index given to the queue is the one push_back is about to assign, so the seed must
      // join before it is added to the vector.
      if (conversion.settings.requeue) {
        join_queue(conversion.queues, buy, level.ticks,
                   {seeding.seeds.size(), seed.message, false, true});
      }
      seeding.seeds.push_back(seed);
    }
  }
  return true;
}

void put_times(TimesOut& times, std::string_view time, uint64_t line, uint32_t messages) {
  const std::string tail = " " + std::to_string(line) + "\n";
  for (uint32_t i = 0; i < messages; ++i) {
    times.text += time;
    times.text += tail;
  }
  if (times.text.size() >= TimesOut::kBlock) {
    append_to_spool(times.spool, times.text.data(), times.text.size());
    times.text.clear();
  }
}

// `ticks` has meaning just when `priced` is set. Halts come here as well, though their direction
// is not checked, so `buy` is false for any direction other than 1.
void note_event(Conversion& conversion, const Row& row) {
  EventNote& note = conversion.note;
  note.event = true;
  note.time = row.time;
  note.type = row.type.magnitude;
  note.buy = equals(row.direction, 1);
  const ConversionSettings& settings = conversion.settings;
  const Ticks ticks = price_ticks(row.price, settings.tick, settings.round, note.buy);
  note.priced = ticks.status == TicksStatus::kOk;
  note.ticks = ticks.ticks;
}

bool convert_event(Conversion& conversion, uint64_t number, const Row& row, std::string& error) {
  if (row.type.negative || row.type.wide || row.type.magnitude < kNew ||
      row.type.magnitude > kHalt) {
    return fail(error, "unknown event type " + text_of(row.type));
  }
  // Counts rows of a known type, including those skipped below and those that go on to fail.
  ++conversion.events;
  const uint64_t type = row.type.magnitude;
  // Halts are passed over before the direction test, and hidden executions and cross trades before
  // the size test, so odd values in those fields do not fail such rows.
  if (type == kHalt) {
    ++conversion.skipped.halts;
    return true;
  }
  const bool buy = equals(row.direction, 1);
  if (!buy && !equals(row.direction, -1)) {
    return fail(error, "direction " + text_of(row.direction) + " is neither 1 (buy) nor -1 (sell)");
  }
  if (type == kHiddenExecution || type == kCrossTrade) {
    ++(type == kHiddenExecution ? conversion.skipped.hidden : conversion.skipped.cross);
    return true;
  }
  if (!is_positive(row.size)) {
    return fail(error, "size " + text_of(row.size) + " is not positive");
  }
  if (type == kNew) return new_order(conversion, number, row, buy, error);
  return order_event(conversion, type, row, error);
}

}  // namespace

// Call it for the lines in order, starting at number 1. A false result can come after part of a
// row's changes are made, so the conversion is not to be continued after it.
bool convert_line(Conversion& conversion, uint64_t number, std::string_view line,
                  std::string& error) {
  // A UTF-8 byte order mark at the start of the file would otherwise be read as part of the first
  // field.
  if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  // Reset before the row is read, so that after an empty line or a header the note says that there
  // was no event, not what the previous line did. `on` is a setting and has to outlive the reset.
  if (conversion.note.on) {
    conversion.note = EventNote{};
    conversion.note.on = true;
  }
  Row row;
  switch (read_row(line, conversion.header_allowed, row, error)) {
    case LineStatus::kEmpty:
      return true;
    case LineStatus::kHeader:
      conversion.header_allowed = false;
      return true;
    case LineStatus::kError:
      return false;
    case LineStatus::kRow:
      break;
  }
  // A header is accepted up to the first row; empty lines before it do not use up the chance.
  conversion.header_allowed = false;
  // Taken before seeding, so the seeds' messages count towards the first event. With 20 seeds and
  // one new order, 21 lines in the times carry that row's time and number.
  const uint32_t before = conversion.out.count;
  const uint64_t unplaced = conversion.skipped.unplaced;
  if (conversion.seeding.on && conversion.seeding.pending && !seed_book(conversion, row, error)) {
    return false;
  }
  if (!convert_event(conversion, number, row, error)) return false;
  if (conversion.note.on) {
    note_event(conversion, row);
    conversion.note.unplaced = conversion.skipped.unplaced != unplaced;
  }
  if (conversion.times.on)
    put_times(conversion.times, row.time, number, conversion.out.count - before);
  return true;
}

// A hint for speed: it reads the id of a line still to come and asks for its map slots early. It
// changes no conversion state and reports no fault; a line it cannot make out is left to
// convert_line.
void prefetch_for(const Conversion& conversion, std::string_view ahead) {
  // The id of a plain row: the third field, digits alone.
  size_t i = 0;
  // The step past each comma leaves `i` on the first character of the third field. The search
  // gives up after 64 characters, so an odd long line costs little.
  for (int commas = 0; commas < 2; ++i) {
    if (i == ahead.size() || i == 64) return;
    commas += ahead[i] == ',' ? 1 : 0;
  }
  uint64_t id = 0;
  size_t digits = 0;
  // Nineteen digits stay below 2 to the power 64, so `id` cannot overflow. A longer id is cut
  // short and a negative one gives no digits; either way just the hint is lost.
  for (; i < ahead.size() && ahead[i] >= '0' && ahead[i] <= '9' && digits < 19; ++i, ++digits) {
    id = id * 10 + static_cast<uint64_t>(ahead[i] - '0');
  }
  if (digits > 0) prefetch_slots(conversion.orders, OrderId{id, false});
}

}  // namespace lobster
