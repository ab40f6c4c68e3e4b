#include "report/report.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "memory_sink.h"
#include "report/decimal.h"

namespace {

struct QuoteCase {
  BestLevel buy;
  BestLevel sell;
  const char* line;
};

TEST(ReportTest, QuoteLines) {
  const QuoteCase cases[] = {
      {{}, {}, "QUOTE 0 0 - 0 99999\n"},
      {{true, 10, 100}, {}, "QUOTE 10 100 - 0 99999\n"},
      {{}, {true, 5, 101}, "QUOTE 0 0 - 5 101\n"},
      {{true, 10, 100}, {true, 5, 101}, "QUOTE 10 100 - 5 101\n"},
      {{true, 3, -7}, {true, 1, -2}, "QUOTE 3 -7 - 1 -2\n"},
      // A real sell price equal to the default is written as is.
      {{}, {true, 2, 99999}, "QUOTE 0 0 - 2 99999\n"},
      // Totals are wider than 32 bits.
      {{true, 4294967294, INT_MAX},
       {true, 1, INT_MIN},
       "QUOTE 4294967294 2147483647 - 1 -2147483648\n"},
      // An absent level's stale fields never show.
      {{false, 9, 9}, {false, 9, 9}, "QUOTE 0 0 - 0 99999\n"},
  };
  for (const QuoteCase& c : cases) {
    MemorySink out;
    write_quote(out, c.buy, c.sell);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], c.line);
    // A first line from a QuoteWriter, whose text starts from the empty
    // book's.
    QuoteWriter writer;
    writer.write(out, c.buy, c.sell);
    EXPECT_EQ(out.lines.back(), c.line);
  }
}

// The lines as a plain formatter writes them, with the standard library's
// numbers: what the writers' reuse of earlier text must reproduce.
std::string plain_trade(int32_t quantity, int32_t price) {
  return "TRADE " + std::to_string(quantity) + " " + std::to_string(price) + "\n";
}
std::string plain_side(const BestLevel& level, int32_t default_price) {
  return " " + std::to_string(level.present ? level.total : 0) + " " +
         std::to_string(level.present ? level.price : default_price);
}
std::string plain_quote(const BestLevel& buy, const BestLevel& sell) {
  return "QUOTE" + plain_side(buy, 0) + " -" + plain_side(sell, 99999) + "\n";
}

TEST(ReportTest, TradeLines) {
  // Repeated prices reuse the last price's text; it must follow every
  // change, to longer and shorter text, to the sign and back.
  const std::pair<int32_t, int32_t> fills[] = {
      {5, 101},       {1, -3},   {INT_MAX, INT_MIN}, {7, INT_MIN}, {8, 0},  {9, 0},
      {10, 0},        {3, 1000}, {3, 1000},          {44, 99},     {4, -1}, {4, -1},
      {2, INT_MAX},   {6, 5},    {1, 123456789},     {1, 12},      {12, 1}, {0, 0},
      {INT_MIN, 101}, {1, 101},
  };
  MemorySink plain;
  MemorySink out;
  TradeWriter trades;
  std::vector<std::string> expected;
  for (const auto& [quantity, price] : fills) {
    write_trade(plain, quantity, price);
    trades.write(out, quantity, price);
    expected.push_back(plain_trade(quantity, price));
  }
  EXPECT_EQ(plain.lines, expected);
  EXPECT_EQ(out.lines, expected);
  // A first fill at the price the new writer's text starts from.
  MemorySink first;
  TradeWriter fresh;
  fresh.write(first, 3, 0);
  EXPECT_EQ(first.lines, std::vector<std::string>{"TRADE 3 0\n"});
}

// A trade writer that copies prices from the last QUOTE line writes the same
// lines: at the line's buy price and sell price, of every length and sign,
// at an empty side's default, and at prices the line does not show.
TEST(ReportTest, TradeLinesCopiedFromTheQuoteLineAreTheSame) {
  struct Step {
    BestLevel buy;
    BestLevel sell;
    std::vector<std::pair<int32_t, int32_t>> fills;  // quantity, price
  };
  const BestLevel none{};
  const std::vector<Step> steps = {
      {none, none, {{1, 99999}, {2, 0}, {3, 5}}},
      {{true, 5, 100}, {true, 7, 101}, {{4, 101}, {5, 102}, {6, 100}, {7, 99}}},
      {{true, 5, 100}, {true, 7, 101}, {{8, 100}, {9, 101}}},
      {{true, 1, -2147483648}, {true, 2, 2147483647}, {{1, 2147483647}, {2, -2147483648}}},
      {{true, 1, 9}, {true, 2, -7}, {{3, -7}, {4, 9}, {5, -7}, {6, 12345678}}},
      {{true, 1, 1234567890}, none, {{7, 1234567890}, {8, 99999}, {9, 0}}},
      {none, {true, 3, 0}, {{1, 0}, {2, 99999}, {3, 0}}},
  };
  MemorySink quotes_out;
  MemorySink out;
  QuoteWriter quotes;
  TradeWriter trades(&quotes);
  std::vector<std::string> expected;
  // Each step's fills follow the QUOTE line of its levels.
  for (const Step& step : steps) {
    quotes.write(quotes_out, step.buy, step.sell);
    for (const auto& [quantity, price] : step.fills) {
      trades.write(out, quantity, price);
      expected.push_back(plain_trade(quantity, price));
    }
  }
  EXPECT_EQ(out.lines, expected);
}

// A QuoteWriter whose trade writer's last fill is at the new best price
// finds that text in the table the two share: for the buy side, which ends
// at the line's middle, and the sell side, at every length and sign and
// after prices of other lengths; the lines are write_quote's. Once the
// trade writer is gone, or names the orders, the lines are the same.
TEST(ReportTest, QuoteLinesCopiedFromTheLastFillAreTheSame) {
  struct Step {
    std::vector<int32_t> fill_prices;  // before the QUOTE line
    BestLevel buy;
    BestLevel sell;
  };
  const BestLevel none{};
  const std::vector<Step> steps = {
      {{101}, {true, 5, 101}, none},
      {{-7, 102}, {true, 5, 101}, {true, 3, 102}},
      {{2147483647}, {true, 1, 2147483647}, {true, 3, 102}},
      {{-2147483648}, {true, 1, 2147483647}, {true, 9, -2147483648}},
      {{0}, {true, 12345678901, 0}, {true, 9, -2147483648}},
      {{99999}, {true, 12345678901, 0}, {true, 4, 99999}},
      {{5}, {true, 2, 5}, {true, 4, 99999}},
      {{1234567890}, {true, 2, 5}, {true, 4, 1234567890}},
      {{-1}, {true, 7, -1}, {true, 8, 6}},
      {{6, 7}, {true, 7, 6}, {true, 8, 7}},
      {{}, {true, 7, 7}, {true, 8, 6}},
      {{40}, none, none},
      {{40}, {true, 1, 40}, {true, 1, 40}},
  };
  for (const bool name_orders : {false, true}) {
    SCOPED_TRACE(name_orders ? "naming the orders" : "plain");
    QuoteWriter quotes;
    MemorySink got;
    MemorySink expected;
    {
      MemorySink fills;
      TradeWriter trades(&quotes);
      if (name_orders) trades.name_orders();
      for (const Step& step : steps) {
        for (const int32_t price : step.fill_prices) trades.write(fills, 1, price);
        quotes.write(got, step.buy, step.sell);
        write_quote(expected, step.buy, step.sell);
      }
    }
    // The trade writer has gone; its last price was 40.
    const BestLevel after[] = {{true, 2, 40}, {true, 3, 41}, {true, 4, 40}};
    for (const BestLevel& level : after) {
      quotes.write(got, level, after[2]);
      write_quote(expected, level, after[2]);
    }
    EXPECT_EQ(got.lines, expected.lines);
  }
}

// Each lookup gives " <price>\n", whatever the slot held before: a fresh
// table's slots hold their own indices, and prices that share a slot (equal
// in their low six bits, of either sign and at the extremes) take it from
// each other in turn, of every length, and back.
TEST(PriceTextsTest, EachLookupGivesThatPricesText) {
  static_assert(PriceTexts::kSlots == 64, "the prices below share slots of 64");
  const int32_t prices[] = {
      5,           5,     69,         5,          -59,       133,     0,
      -64,         64,    0,          63,         -1,        INT_MAX, -65,
      INT_MIN,     0,     1073741824, 1000000000, 999999936, 100,     1000000000,
      -2147483584, 99999, 99999,      31,         99935,     1,       2147483583,
  };
  PriceTexts texts;
  for (const int32_t price : prices) {
    SCOPED_TRACE(price);
    const PriceTexts::Text text = texts.find(price);
    EXPECT_EQ(std::string(text.text, text.size), " " + std::to_string(price) + "\n");
  }
}

// Best prices, and fills at them, that share the table's slots replace each
// other's texts there: the QUOTE and TRADE lines stay those of the plain
// writers, on either side, with both sides in one slot, and after a side
// comes back to a price whose slot another price took meanwhile.
TEST(ReportTest, PricesSharingASlotKeepTheirOwnTexts) {
  struct Step {
    BestLevel buy;
    BestLevel sell;
    std::vector<int32_t> fill_prices;  // after the QUOTE line
  };
  const std::vector<Step> steps = {
      {{true, 1, 100}, {true, 2, 164}, {164, 100}},
      {{true, 1, 36}, {true, 2, 164}, {36}},
      {{true, 1, 100}, {true, 2, 228}, {100, 228, 292}},
      {{true, 3, 100}, {true, 2, 292}, {}},
      {{true, 3, 164}, {true, 2, 292}, {-28, 164}},
      {{true, 3, -28}, {true, 4, 100}, {100, 1000036}},
      {{true, 3, 1000036}, {true, 4, 100}, {100}},
      {{true, 3, 36}, {true, 4, 1000036}, {}},
      {{}, {true, 4, 99935}, {99935, 99999}},
      {{true, 5, 99999}, {}, {0}},
      {{true, 5, 64}, {true, 6, 0}, {64, 0, 64}},
  };
  QuoteWriter quotes;
  TradeWriter trades(&quotes);
  MemorySink got;
  std::vector<std::string> expected;
  for (const Step& step : steps) {
    quotes.write(got, step.buy, step.sell);
    expected.push_back(plain_quote(step.buy, step.sell));
    for (const int32_t price : step.fill_prices) {
      trades.write(got, 7, price);
      expected.push_back(plain_trade(7, price));
    }
  }
  EXPECT_EQ(got.lines, expected);
}

// With --fills each line names the incoming and the resting order by
// message number, the id plus one, up to the largest; a trade writer told
// to name them after plain lines at the same price keeps nothing of those.
TEST(ReportTest, FillLinesNameBothOrders) {
  struct Fill {
    int32_t quantity;
    int32_t price;
    int32_t incoming_id;
    int32_t resting_id;
    const char* line;
  };
  const Fill fills[] = {
      {5, 101, 2, 0, "TRADE 5 101 3 1\n"},
      {1, 101, 2, 1, "TRADE 1 101 3 2\n"},
      {7, -3, 0, 0, "TRADE 7 -3 1 1\n"},
      {INT_MAX, INT_MIN, INT_MAX - 1, 99, "TRADE 2147483647 -2147483648 2147483647 100\n"},
      {12, 1000000, 1234567, 1234566, "TRADE 12 1000000 1234568 1234567\n"},
      {12, 1000000, 1234567, 1234569, "TRADE 12 1000000 1234568 1234570\n"},
  };
  struct Named {
    int32_t id;
  };
  MemorySink plain;
  MemorySink out;
  TradeWriter trades;
  trades.write(out, 5, 101);
  trades.name_orders();
  std::vector<std::string> expected = {"TRADE 5 101\n"};
  for (const Fill& fill : fills) {
    write_fill(plain, fill.quantity, fill.price, fill.incoming_id, fill.resting_id);
    trades.write(out, fill.quantity, fill.price, Named{fill.incoming_id}, Named{fill.resting_id});
    expected.emplace_back(fill.line);
  }
  EXPECT_EQ(plain.lines, std::vector<std::string>(expected.begin() + 1, expected.end()));
  EXPECT_EQ(out.lines, expected);
}

TEST(ReportTest, WriteSideUsesTheDefaultOnlyForAnEmptySide) {
  char buffer[64];
  EXPECT_EQ(std::string(buffer, write_side(buffer, BestLevel{}, 99999)), " 0 99999");
  EXPECT_EQ(std::string(buffer, write_side(buffer, BestLevel{true, 7, 0}, 99999)), " 7 0");
}

TEST(ReportTest, QuoteWriterWritesWhatWriteQuoteWrites) {
  // Steps change a side in every way: the total alone (to other lengths
  // too), the price alone, both, to empty and back, to a price equal to the
  // side's default.
  const BestLevel none{};
  const std::vector<std::pair<BestLevel, BestLevel>> steps = {
      {none, none},
      {{true, 5, 100}, none},
      {{true, 12, 100}, none},
      {{true, 12, 100}, {true, 3, 101}},
      {{true, 7, 100}, {true, 3, 101}},
      {{true, 7, 100}, {true, 4000000000000, 101}},
      {{true, 7, 100}, {true, 9, 101}},
      {{true, 7, 99}, {true, 9, 101}},
      {{true, 1234, -2147483648}, {true, 9, 101}},
      {{true, 1, -2147483648}, {true, 9, 99999}},
      {{true, 1, -2147483648}, none},
      {{true, 1, -2147483648}, {true, 9, 99999}},
      {{true, 9, 0}, {true, 9, 99999}},
      {none, {true, 9, 99999}},
      {{true, 9, 0}, {true, 9, 99999}},
      {{true, INT64_MAX, 2147483647}, {true, 10, 99999}},
      {{true, 8, 2147483647}, {true, 10, 99999}},
      {none, none},
      // One side changes, then both, then that side goes back to what it
      // showed before both changed.
      {{true, 1, 10}, {true, 1, 20}},
      {{true, 1, 10}, {true, 3, 20}},
      {{true, 2, 10}, {true, 5, 20}},
      {{true, 2, 10}, {true, 3, 20}},
      {{true, 4, 10}, {true, 3, 20}},
      {{true, 5, 10}, {true, 6, 20}},
      {{true, 4, 10}, {true, 6, 20}},
  };
  QuoteWriter writer;
  MemorySink got;
  MemorySink expected;
  for (const auto& [buy, sell] : steps) {
    writer.write(got, buy, sell);
    write_quote(expected, buy, sell);
  }
  EXPECT_EQ(got.lines, expected.lines);
}

// Long random runs in which each side mostly keeps its level, changes its
// total, or its price, or empties, as order flow does; the numbers reach
// every length in both directions, the extremes and the empty defaults.
TEST(ReportTest, QuoteWriterMatchesPlainLinesOverRandomRuns) {
  uint64_t x = 0x2545f4914f6cdd1d;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  const auto random_total = [&] {
    switch (next() % 4) {
      case 0:
        return static_cast<int64_t>(next() % 10);
      case 1:
        return static_cast<int64_t>(next() % 100000);
      case 2:  // above 2^31, up to the largest total
        return static_cast<int64_t>(next() >> 1) >> (next() % 32);
      default:
        return int64_t{INT32_MAX} + static_cast<int64_t>(next() % 3);
    }
  };
  const auto random_price = [&] {
    switch (next() % 5) {
      case 0:
        return static_cast<int32_t>(next() % 200) - 100;
      case 1:
        return INT32_MIN + static_cast<int32_t>(next() % 2);
      case 2:
        return INT32_MAX - static_cast<int32_t>(next() % 2);
      case 3:  // an empty side's default price, as a real price
        return static_cast<int32_t>(next() % 2 == 0 ? 0 : 99999);
      default:
        return static_cast<int32_t>(static_cast<uint32_t>(next())) >> (next() % 32);
    }
  };
  const auto step = [&](BestLevel& level) {
    const uint64_t roll = next() % 16;
    if (roll < 8) return;  // unchanged
    if (roll < 12) {
      level.total = random_total();
    } else if (roll < 14) {
      level.price = random_price();
    } else if (roll < 15) {
      level = BestLevel{true, random_total(), random_price()};
    } else {
      // Empty; the stale fields must not show.
      level.present = !level.present;
    }
  };
  QuoteWriter writer;
  MemorySink got;
  BestLevel buy;
  BestLevel sell;
  for (int i = 0; i < 200000; ++i) {
    step(buy);
    step(sell);
    writer.write(got, buy, sell);
    ASSERT_EQ(got.lines.back(), plain_quote(buy, sell)) << "line " << i;
    got.lines.clear();
  }
}

TEST(DecimalTest, SameTextAsToChars) {
  std::vector<int64_t> values = {0, INT64_MIN, INT64_MAX, INT32_MIN, INT32_MAX};
  for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10) {
    for (const int64_t v : {p - 1, p, p + 1, 9 * p}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  // Every short number, each written from a table or in pairs.
  for (int64_t v = -20000; v <= 20000; ++v) values.push_back(v);
  // Five and six digits, written as one or two and then four, whose last
  // four may begin with zeros.
  for (const int64_t high : {1, 9, 10, 99}) {
    for (const int64_t low : {0, 1, 9, 10, 99, 100, 999, 1000, 9999}) {
      values.push_back(high * 10000 + low);
    }
  }
  uint64_t x = 0x9e3779b97f4a7c15;
  for (int i = 0; i < 100000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Every length of number, not only the long ones most random bits give.
    values.push_back(static_cast<int64_t>(x >> (x % 64)));
  }
  for (const int64_t v : values) {
    char expected[24];
    const char* expected_end = std::to_chars(expected, expected + sizeof expected, v).ptr;
    const std::string_view want(expected, static_cast<size_t>(expected_end - expected));
    char text[32];
    const char* end = put_decimal(text, v);
    ASSERT_EQ(std::string_view(text, static_cast<size_t>(end - text)), want);
    char* const text_end = text + sizeof text;
    const char* start = put_decimal_before(text_end, v);
    ASSERT_EQ(std::string_view(start, static_cast<size_t>(text_end - start)), want);
    if (v >= INT32_MIN && v <= INT32_MAX) {
      end = put_decimal(text, static_cast<int32_t>(v));
      ASSERT_EQ(std::string_view(text, static_cast<size_t>(end - text)), want);
      start = put_decimal_before(text_end, static_cast<int32_t>(v));
      ASSERT_EQ(std::string_view(start, static_cast<size_t>(text_end - start)), want);
    }
  }
}

// The writers store whole words past the text; the report's buffers are
// sized for kDecimalBytes, so not one byte outside it may change.
template <typename T>
void expect_within_room(T v) {
  constexpr size_t kGuard = 16;
  constexpr size_t kRoom = kDecimalBytes<T>;
  char buffer[kGuard + kRoom + kGuard];
  std::memset(buffer, '#', sizeof buffer);
  char* const out = buffer + kGuard;
  const char* const end = put_decimal(out, v);
  ASSERT_LE(end, out + kRoom) << v;
  put_decimal_before(out + kRoom, v);
  for (size_t i = 0; i < sizeof buffer; ++i) {
    if (i < kGuard || i >= kGuard + kRoom) {
      ASSERT_EQ(buffer[i], '#') << v << " byte " << i;
    }
  }
}

TEST(DecimalTest, WritesOnlyWithinTheRoomOfItsType) {
  EXPECT_EQ(kDecimalBytes<int32_t>, std::string_view("-2147483648").size());
  EXPECT_EQ(kDecimalBytes<int64_t>, std::string_view("-9223372036854775808").size());
  for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10) {
    for (const int64_t v : {p - 1, p, 9 * p, -p, -9 * p}) {
      expect_within_room(v);
      if (v >= INT32_MIN && v <= INT32_MAX) expect_within_room(static_cast<int32_t>(v));
    }
  }
  for (const int64_t v : {INT64_MIN, INT64_MAX}) expect_within_room(v);
  for (const int32_t v : {INT32_MIN, INT32_MAX}) expect_within_room(v);
}

}  // namespace
