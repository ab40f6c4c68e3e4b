// The report: the syntax of the TRADE and QUOTE lines and their writers.
//
// Each writer hands a whole line to the sink in one call. write_trade and
// write_quote keep no state and format the whole line; TradeWriter and
// QuoteWriter, which the message loop's session owns, keep the text of the
// last line they wrote and rewrite only the numbers that changed, for the
// same lines. Numbers are plain decimal: no padding, no plus sign, a minus
// sign for negative values.
#ifndef MATCHER_REPORT_REPORT_H_
#define MATCHER_REPORT_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "io/line_sink.h"
#include "report/best_level.h"
#include "report/decimal.h"

// The most bytes of one side of a QUOTE line, " <total> <price>": a 64-bit
// total and a 32-bit price at their longest.
inline constexpr size_t kMaxSideBytes = 1 + 20 + 1 + 11;
// Room for any report line. The longest is a QUOTE line: "QUOTE", two
// sides, " -" and the newline.
inline constexpr size_t kMaxLineBytes = 5 + kMaxSideBytes + 2 + kMaxSideBytes + 1;
static_assert(kMaxLineBytes >= 6 + 11 + 1 + 11 + 1 + 2 * (1 + 11), "a TRADE line fits as well");

// What an empty side shows in place of its best level's price; its total
// shows as 0. The sell default is written as is even where real prices reach
// it: only the total of 0 tells an empty side.
inline constexpr int32_t kEmptyBuyPrice = 0;
inline constexpr int32_t kEmptySellPrice = 99999;

// "TRADE <quantity> <price>\n": one fill at the resting level's price.
void write_trade(LineSink& out, int32_t quantity, int32_t price);

// "TRADE <quantity> <price> <incoming> <resting>\n", the line of --fills:
// the fill, then the message numbers of the incoming order, which took it,
// and of the resting order, which it filled, given as their ids (each its
// message number less one).
void write_fill(LineSink& out, int32_t quantity, int32_t price, int32_t incoming_id,
                int32_t resting_id);

// " <price>\n" at its longest, copied whole with the slack after it: the
// text that both writers keep of a price.
inline constexpr size_t kPriceTextBytes = 16;
static_assert(kPriceTextBytes >= 1 + kDecimalBytes<int32_t> + 1);

// Writes " <price>\n" at `text`, which has kPriceTextBytes of room, and
// returns its size.
inline uint32_t put_price_text(char* text, int32_t price) {
  char* end = text;
  *end++ = ' ';
  end = put_decimal(end, price);
  *end++ = '\n';
  return static_cast<uint32_t>(end - text);
}

class QuoteWriter;

// TradeWriter: write_trade for the book, whose fills come in runs at one
// price (the orders of one level, swept in turn). It keeps the text of the
// last price, " <price>\n", so that a fill at the price before it writes its
// quantity alone: the quantity follows "TRADE ", which never moves, and the
// price's text is copied whole behind it, with the slack after it.
//
// A message's first fill is at the opposite side's best price, which the
// last QUOTE line showed; given the QuoteWriter that wrote it (which must
// outlive this writer), a new price's text comes from that writer's
// PriceTexts, which holds it then, rather than being written again; and a
// best price that a sweep left partly filled is then in the table for the
// next QUOTE line.
class TradeWriter {
 public:
  explicit TradeWriter(QuoteWriter* quotes = nullptr);
  TradeWriter(const TradeWriter&) = delete;
  TradeWriter& operator=(const TradeWriter&) = delete;

  // From now on each line names the two orders, as write_fill() writes it
  // (--fills). Before the first fill.
  void name_orders() {
    name_orders_ = true;
    price_key_ = kNoPrice;
  }

  // A fill of `quantity` at `price` of the resting order `resting` by the
  // incoming order `incoming`, whose ids show once name_orders() has been
  // called. The orders are read only then.
  template <typename OrderRecord>
  void write(LineSink& out, int32_t quantity, int32_t price, const OrderRecord& incoming,
             const OrderRecord& resting);
  void write(LineSink& out, int32_t quantity, int32_t price);

 private:
  // The key of a price, as the writer keeps that of the last fill.
  static uint64_t key_of(int32_t price) { return static_cast<uint32_t>(price); }
  // The last price's bits, zero-extended (key_of), as a load gives them
  // for free; or kNoPrice, equal to no price's, so that a writer that names
  // the orders finds every fill at a new price and the test for a new price
  // is the one test a run without them makes.
  static constexpr uint64_t kNoPrice = uint64_t{1} << 32;

  // Sets the last price's text to that of `price`.
  void set_price(int32_t price);

  QuoteWriter* quotes_;
  bool name_orders_ = false;
  uint64_t price_key_ = 0;  // the line shows " 0\n" before the first fill
  uint32_t price_size_ = 3;
  char price_text_[kPriceTextBytes] = {' ', '0', '\n'};
  char line_[6 + kDecimalBytes<int32_t> + kPriceTextBytes] = {'T', 'R', 'A', 'D', 'E', ' '};
};

// PriceTexts: the texts " <price>\n" of the prices lately shown, so that a
// price coming back, as best prices do, is copied rather than written. A
// price has one slot, that of its low bits; a slot holds the text of the
// last price looked up there. Best prices move among a few ticks near the
// spread, which have slots of their own: of the workloads' price changes
// (market, realistic, deep) over nine in ten find their text in place.
//
// Each slot is half a cache line: the price, the text's size and, from
// kLead on, the text, with slack up to kPriceTextBytes. Every slot always
// holds the text of the price it names (at first its own index), so a
// lookup is one compare.
class PriceTexts {
 public:
  static constexpr size_t kSlots = 64;
  // Bytes of a slot before its text, all readable, so that a copy can take
  // the whole words that end at the text's newline.
  static constexpr size_t kLead = 16;

  PriceTexts();
  PriceTexts(const PriceTexts&) = delete;
  PriceTexts& operator=(const PriceTexts&) = delete;

  struct Text {
    const char* text;  // " <price>\n"; kPriceTextBytes readable, and kLead before it
    uint32_t size;
  };
  // The text of `price`; valid until the next lookup.
  [[gnu::always_inline]] Text find(int32_t price) {
    char* const slot = slots_[static_cast<uint32_t>(price) % kSlots].bytes;
    int32_t held;
    std::memcpy(&held, slot + kPriceAt, sizeof held);
    if (held != price) [[unlikely]]
      fill(slot, price);
    uint32_t size;
    std::memcpy(&size, slot + kSizeAt, sizeof size);
    return {slot + kLead, size};
  }

 private:
  static constexpr size_t kPriceAt = 0;
  static constexpr size_t kSizeAt = 4;
  struct alignas(32) Slot {
    char bytes[kLead + kPriceTextBytes];
  };
  static_assert(sizeof(Slot) == 32 && kSizeAt + sizeof(uint32_t) <= kLead);

  // Makes `slot` hold the text of `price`.
  [[gnu::noinline]] static void fill(char* slot, int32_t price);

  Slot slots_[kSlots];
};

// "QUOTE <buy total> <buy price> - <sell total> <sell price>\n".
void write_quote(LineSink& out, const BestLevel& buy, const BestLevel& sell);

// QuoteWriter: write_quote for a caller that writes one QUOTE line per
// message, as the message loop does. Most messages leave both best levels as
// they were, and most of the rest change one side's total alone, so it keeps
// the text of the last line and rewrites only the numbers that changed; a
// new price's text is copied from its PriceTexts. The lines are exactly
// write_quote's.
//
// The line sits in line_ so that its middle, " - ", never moves: the buy
// side ends there and is written backwards from it (a new buy total goes in
// front of the buy price's text, "QUOTE " in front of that), and the sell
// side starts there (a new sell total is followed by a copy of the sell
// price's text, kept in sell_price_text_).
class QuoteWriter {
 public:
  QuoteWriter();
  // The line's start points into the writer itself.
  QuoteWriter(const QuoteWriter&) = delete;
  QuoteWriter& operator=(const QuoteWriter&) = delete;
  void write(LineSink& out, const BestLevel& buy, const BestLevel& sell);
  // The last line again, for a caller that knows neither best level has
  // changed since it was written (or, before the first, that both sides
  // are empty).
  void repeat(LineSink& out) { out.put(std::string_view(begin_, size_)); }

  // The texts of the prices lately shown, which a TradeWriter shares.
  PriceTexts& price_texts() { return price_texts_; }

 private:
  // Room before the middle for "QUOTE" and the longest buy side.
  static constexpr size_t kMiddle = 5 + kMaxSideBytes;
  static constexpr size_t kSellTotal = kMiddle + 3;  // after " - "

  void set_buy(int64_t total, int32_t price);
  void set_buy_total(int64_t total);
  void set_sell(int64_t total, int32_t price);
  void set_sell_total(int64_t total);

  // What the line shows, an empty side's defaults included.
  int64_t buy_total_ = 0;
  int64_t sell_total_ = 0;
  int32_t buy_price_ = 0;
  int32_t sell_price_ = 0;
  // The line as write() hands it over, its start in line_ and its size, so
  // that a line that repeats the last costs two loads; and the offset in
  // line_ of the space before the buy price, and of the line's end.
  const char* begin_ = nullptr;
  size_t size_ = 0;
  uint32_t buy_price_at_ = 0;
  uint32_t end_ = 0;
  uint32_t sell_price_size_ = 0;
  char sell_price_text_[kPriceTextBytes] = {};
  char line_[kSellTotal + kDecimalBytes<int64_t> + kPriceTextBytes] = {};
  PriceTexts price_texts_;
};

// Inline, for the book's matching, which writes a TRADE line per fill: a
// call per fill cost about 10 instructions a message on the deep shape.
template <typename OrderRecord>
[[gnu::always_inline]] inline void TradeWriter::write(LineSink& out, int32_t quantity,
                                                      int32_t price, const OrderRecord& incoming,
                                                      const OrderRecord& resting) {
  if (key_of(price) != price_key_) {
    if (name_orders_) [[unlikely]] {
      write_fill(out, quantity, price, incoming.id, resting.id);
      return;
    }
    set_price(price);
  }
  char* const end = put_decimal(line_ + 6, quantity);
  std::memcpy(end, price_text_, kPriceTextBytes);
  out.put(std::string_view(line_, static_cast<size_t>(end - line_) + price_size_));
}

[[gnu::always_inline]] inline void TradeWriter::write(LineSink& out, int32_t quantity,
                                                      int32_t price) {
  struct NoOrder {
    int32_t id = 0;
  } none;
  write(out, quantity, price, none, none);
}

// Appends " <total> <price>" for `level`, or " 0 <default_price>" when the
// side is empty, at `out`; returns the end of what it wrote. Writes at most
// kMaxSideBytes.
char* write_side(char* out, const BestLevel& level, int32_t default_price);

#endif  // MATCHER_REPORT_REPORT_H_
