#include "conversion.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "integer_field.h"
#include "message_out.h"
#include "order_map.h"
#include "price_ticks.h"
#include "row.h"

namespace lobster {

namespace {

constexpr uint32_t kInt32Max = 2147483647;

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

bool fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Room for `messages` more messages, as the count line holds at most
// 2147483647.
bool room_for(const Conversion& conversion, uint32_t messages, std::string& error) {
  if (conversion.out.count <= kInt32Max - messages) return true;
  return fail(error, "more than 2147483647 messages to write");
}

std::string placed_on(const Integer& id, uint64_t line) {
  return "order " + text_of(id) + " (placed on line " + std::to_string(line) + ")";
}

bool new_order(Conversion& conversion, uint64_t number, const Row& row, bool buy,
               std::string& error) {
  if (row.size.wide || row.size.magnitude > kInt32Max) {
    return fail(error, "size " + text_of(row.size) + " is above 2147483647");
  }
  const OrderId id{row.order_id.magnitude, row.order_id.negative};
  if (!row.order_id.wide) {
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
  return true;
}

// An event of types 2 to 4.
bool order_event(Conversion& conversion, uint64_t type, const Row& row, std::string& error) {
  const OrderId id{row.order_id.magnitude, row.order_id.negative};
  Lookup known;
  if (!row.order_id.wide) known = find_order(conversion.orders, id);
  Order* const order = known.live;
  if (order == nullptr) {
    if (known.ended_line != 0) {
      return fail(error, placed_on(row.order_id, known.ended_line) + " is already gone");
    }
    ++conversion.skipped.unplaced;
    return true;
  }
  MessageOut& out = conversion.out;
  if (type == kDeletion) {
    if (!room_for(conversion, 1, error)) return false;
    put_cancel(out, order->message);
    end_order(conversion.orders, id);
    return true;
  }
  if (row.size.wide || row.size.magnitude > order->remaining) {
    return fail(error, "size " + text_of(row.size) + " is more than the " +
                           std::to_string(order->remaining) + " left of " +
                           placed_on(row.order_id, order->line));
  }
  const auto size = static_cast<uint32_t>(row.size.magnitude);
  order->remaining -= size;
  if (type == kPartialCancel) {
    if (!room_for(conversion, 1, error)) return false;
    put_cancel(out, order->message);
    if (order->remaining == 0) {
      end_order(conversion.orders, id);
      return true;
    }
    if (!room_for(conversion, 1, error)) return false;
    order->message = put_order(out, order->buy, order->remaining, order->ticks);
    return true;
  }
  if (conversion.settings.replay) {
    if (!room_for(conversion, 1, error)) return false;
    const uint32_t placed = put_order(out, !order->buy, size, order->ticks);
    if (!room_for(conversion, 1, error)) return false;
    put_cancel(out, placed);
  }
  if (order->remaining == 0) end_order(conversion.orders, id);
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
  ++conversion.events;
  const uint64_t type = row.type.magnitude;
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

bool convert_line(Conversion& conversion, uint64_t number, std::string_view line,
                  std::string& error) {
  if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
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
  conversion.header_allowed = false;
  const uint32_t before = conversion.out.count;
  const uint64_t unplaced = conversion.skipped.unplaced;
  if (!convert_event(conversion, number, row, error)) return false;
  if (conversion.note.on) {
    note_event(conversion, row);
    conversion.note.unplaced = conversion.skipped.unplaced != unplaced;
  }
  if (conversion.times.on)
    put_times(conversion.times, row.time, number, conversion.out.count - before);
  return true;
}

void prefetch_for(const Conversion& conversion, std::string_view ahead) {
  // The id of a plain row: the third field, digits alone.
  size_t i = 0;
  for (int commas = 0; commas < 2; ++i) {
    if (i == ahead.size() || i == 64) return;
    commas += ahead[i] == ',' ? 1 : 0;
  }
  uint64_t id = 0;
  size_t digits = 0;
  for (; i < ahead.size() && ahead[i] >= '0' && ahead[i] <= '9' && digits < 19; ++i, ++digits) {
    id = id * 10 + static_cast<uint64_t>(ahead[i] - '0');
  }
  if (digits > 0) prefetch_slots(conversion.orders, OrderId{id, false});
}

}  // namespace lobster
