#include "report/report.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstdint>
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
  }
}

TEST(ReportTest, TradeLines) {
  MemorySink out;
  write_trade(out, 5, 101);
  write_trade(out, 1, -3);
  write_trade(out, INT_MAX, INT_MIN);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"TRADE 5 101\n", "TRADE 1 -3\n",
                                                 "TRADE 2147483647 -2147483648\n"}));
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

TEST(DecimalTest, SameTextAsToChars) {
  std::vector<int64_t> values = {0, INT64_MIN, INT64_MAX, INT32_MIN, INT32_MAX};
  for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10) {
    for (const int64_t v : {p - 1, p, p + 1, 9 * p}) {
      values.push_back(v);
      values.push_back(-v);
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
    char text[32];
    const char* end = put_decimal(text, v);
    ASSERT_EQ(std::string_view(text, static_cast<size_t>(end - text)),
              std::string_view(expected, static_cast<size_t>(expected_end - expected)));
  }
}

}  // namespace
