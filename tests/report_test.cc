#include "report/report.h"

#include <gtest/gtest.h>

#include <climits>

#include "memory_sink.h"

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

}  // namespace
