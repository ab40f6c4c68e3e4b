// The units of matcher-summary: its readers of report and times lines, the
// spread histogram, exact decimals, clock times, the line reader's blocks
// and its command line. tests/matcher_summary_test.py runs the program.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "clock.h"
#include "fixed_point.h"
#include "line_reader.h"
#include "message_times.h"
#include "report_line.h"
#include "spread_histogram.h"
#include "temp_dir.h"
#include "times_line.h"

namespace {

struct QuoteCase {
  const char* line;
  Quote quote;
};

// The totals reach 2^64 - 1 and the prices run from -2^31 to 2^31 - 1. Leading zeros do not turn a
// number octal: 0018 reads as 18 and -0005 as -5.
TEST(ReportLineTest, QuotesAtTheLimitsOfTheirFields) {
  const QuoteCase cases[] = {
      {"QUOTE 0 0 - 0 99999", {0, 0, 0, 99999}},
      {"QUOTE 12 99990 - 74 100002", {12, 99990, 74, 100002}},
      {"QUOTE 3 -7 - 1 -2", {3, -7, 1, -2}},
      {"QUOTE 18446744073709551615 2147483647 - 1 -2147483648",
       {UINT64_MAX, INT32_MAX, 1, INT32_MIN}},
      {"QUOTE 0018 -0005 - 07 000", {18, -5, 7, 0}},
  };
  for (const QuoteCase& c : cases) {
    // As matcher writes it, and with blanks and a carriage return that only
    // the general reader takes: both read the same.
    std::string spaced = c.line;
    // The replacement is three characters long and holds blanks itself, so the search resumes at +
    // 3, behind it. From at + 1 it would find the replacement's last blank and the loop would not
    // end.
    for (size_t at = spaced.find(' '); at != std::string::npos; at = spaced.find(' ', at + 3)) {
      spaced.replace(at, 1, " \t ");
    }
    for (const std::string& line : {std::string(c.line), spaced + "\r", "  " + spaced + " "}) {
      SCOPED_TRACE(line);
      const ReportLine read = read_report_line(line);
      ASSERT_EQ(read.kind, LineKind::kQuote) << read.error;
      EXPECT_EQ(read.quote.bid_total, c.quote.bid_total);
      EXPECT_EQ(read.quote.bid, c.quote.bid);
      EXPECT_EQ(read.quote.ask_total, c.quote.ask_total);
      EXPECT_EQ(read.quote.ask, c.quote.ask);
    }
  }
}

struct TradeCase {
  const char* line;
  Trade trade;
};

// A line without message numbers reads as incoming 0 and resting 0. Neither can be written out, as
// "TRADE 1 5 0 1" and "TRADE 1 5 1 0" below are refused, so 0 stands for a number not given.
TEST(ReportLineTest, TradesWithAndWithoutMessageNumbers) {
  const TradeCase cases[] = {
      {"TRADE 5 101", {5, 101, 0, 0}},
      {"TRADE 2147483647 -2147483648", {INT32_MAX, INT32_MIN, 0, 0}},
      {"TRADE 1 101 3 1", {1, 101, 3, 1}},
      {"TRADE 7 -3 2147483647 2147483646", {7, -3, INT32_MAX, INT32_MAX - 1}},
  };
  for (const TradeCase& c : cases) {
    for (const std::string& line :
         {std::string(c.line), std::string(c.line) + " \r", "\t" + std::string(c.line)}) {
      SCOPED_TRACE(line);
      const ReportLine read = read_report_line(line);
      ASSERT_EQ(read.kind, LineKind::kTrade) << read.error;
      EXPECT_EQ(read.trade.quantity, c.trade.quantity);
      EXPECT_EQ(read.trade.price, c.trade.price);
      EXPECT_EQ(read.trade.incoming, c.trade.incoming);
      EXPECT_EQ(read.trade.resting, c.trade.resting);
    }
  }
}

TEST(ReportLineTest, LinesThatAreNeither) {
  // The numbers just past a limit are 2^64 for a total, 2^31 and -2^31 - 1 for a price, and 2^31
  // for a quantity or message number. 99999999999999999999 has twenty digits, as the largest total
  // has, so counting digits would not catch it. Message numbers come as a pair or not at all, and
  // a vertical tab does not separate fields.
  const char* const cases[] = {
      "",
      "QUOTE",
      "QUOTE 1 2 - 3",
      "QUOTE 1 2 + 3 4",
      "QUOTE 1 2 - 3 4 5",
      "QUOTE 18446744073709551616 2 - 3 4",
      "QUOTE 99999999999999999999 2 - 3 4",
      "QUOTE 1 2147483648 - 3 4",
      "QUOTE 1 -2147483649 - 3 4",
      "QUOTE 1 99999999999 - 3 4",
      "QUOTE +1 2 - 3 4",
      "QUOTE 1 2 - 3 4x",
      "QUOTE 1 - - 3 4",
      "QUOTE 1 2 -- 3 4",
      "QUOTES 1 2 - 3 4",
      "TRADE 1",
      "TRADE 1 2 3",
      "TRADE 1 2 3 4 5",
      "TRADE 0 5",
      "TRADE -1 5",
      "TRADE 2147483648 5",
      "TRADE 1 5 0 1",
      "TRADE 1 5 1 0",
      "TRADE 1 5 2147483648 1",
      "TRADE 1 5 -3 1",
      "TRADE 1 0x10",
      "TRADE 1 1e3",
      "TRADES 1 1",
      "trade 1 1",
      "TRADE\v1 1",
      "BUY 5 10",
  };
  for (const char* line : cases) {
    SCOPED_TRACE(line);
    const ReportLine read = read_report_line(line);
    EXPECT_EQ(read.kind, LineKind::kBad);
    ASSERT_NE(read.error, nullptr);
  }
}

TEST(TimesLineTest, TimesAreKeptToTheNanosecond) {
  struct Case {
    const char* line;
    int64_t nanoseconds;
    int64_t source_line;
  };
  // The fraction counts as if filled up with zeros to nine digits: 34200.5 is 34200 * 10^9 +
  // 500000000 = 34200500000000. The largest time, with nine digits on each side, stays below 10^18
  // and so fits an int64_t.
  const Case cases[] = {
      {"34200.004241176 17", 34200004241176, 17},
      {"34200 1", 34200000000000, 1},
      {"34200.5 2", 34200500000000, 2},
      {"0.000000001 3", 1, 3},
      {"999999999.999999999 9223372036854775807", 999999999999999999, INT64_MAX},
      {"57600.1\t4\r", 57600100000000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TimesLine read = read_times_line(c.line);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.nanoseconds, c.nanoseconds);
    EXPECT_EQ(read.source_line, c.source_line);
  }
  // Ten digits before or after the point are one too many, and source lines run from 1 to 2^63 -
  // 1. A point needs digits on both sides here, while parse_tick below takes ".5".
  for (const char* bad :
       {"", "34200", "34200 1 2", "34200. 1", ".5 1", "1000000000 1", "1.0000000001 1", "-1 1",
        "+1 1", "1e3 1", "34200 0", "34200 -1", "34200 9223372036854775808", "34200,5 1"}) {
    SCOPED_TRACE(bad);
    const TimesLine read = read_times_line(bad);
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error, nullptr);
  }
}

TEST(SpreadHistogramTest, EveryBucketHoldsTheSpreadsFromItsLowest) {
  // Each index's lowest spread maps back to it, the one before it to the
  // index before, and the widths grow by powers of two.
  for (size_t i = 1; i < SpreadHistogram::kCounts; ++i) {
    const uint64_t lowest = SpreadHistogram::lowest_at(i);
    ASSERT_EQ(SpreadHistogram::index_of(lowest), i);
    // With the check above this leaves neither a gap nor an overlap between neighbouring buckets.
    // The loop starts at 1 because index 0 has no bucket before it.
    ASSERT_EQ(SpreadHistogram::index_of(lowest - 1), i - 1);
    const uint64_t width = i + 1 < SpreadHistogram::kCounts
                               ? SpreadHistogram::lowest_at(i + 1) - lowest
                               : (uint64_t{1} << 32) - lowest;
    // At most 1/512 of the bucket's lowest spread wide above the exact range.
    ASSERT_LE(width * 512, std::max<uint64_t>(lowest, 512));
  }
  EXPECT_EQ(SpreadHistogram::index_of((uint64_t{1} << 32) - 1), SpreadHistogram::kCounts - 1);
  // Up to 1023 a spread is its own index; 1024 and 1025 share the first bucket that is two wide.
  EXPECT_EQ(SpreadHistogram::index_of(1023), 1023u);
  EXPECT_EQ(SpreadHistogram::index_of(1024), 1024u);
  EXPECT_EQ(SpreadHistogram::index_of(1025), 1024u);
}

// The nearest-rank percentile of values, sorted here.
uint64_t nearest_rank(std::vector<uint64_t> values, unsigned percent) {
  std::sort(values.begin(), values.end());
  // Adding 99 rounds the division up: of 4 values, 50 percent gives (200 + 99) / 100 = 2 and 51
  // percent gives 303 / 100 = 3. The lower bound keeps the rank at 1 for 0 percent; values must
  // not be empty.
  const size_t rank = std::max<size_t>(1, (percent * values.size() + 99) / 100);
  return values[rank - 1];
}

TEST(SpreadHistogramTest, PercentilesAreTheNearestRanks) {
  SpreadHistogram histogram;
  // {2, 3, 4, 4}: p10 the first, p50 the second, p90 and p100 the fourth.
  for (const uint64_t spread : {4u, 2u, 4u, 3u}) histogram.add(spread);
  EXPECT_EQ(histogram.percentile(10), 2u);
  EXPECT_EQ(histogram.percentile(25), 2u);
  EXPECT_EQ(histogram.percentile(26), 3u);
  EXPECT_EQ(histogram.percentile(50), 3u);
  EXPECT_EQ(histogram.percentile(51), 4u);
  EXPECT_EQ(histogram.percentile(90), 4u);
  EXPECT_EQ(histogram.percentile(100), 4u);

  std::mt19937_64 random(7);
  for (int round = 0; round < 20; ++round) {
    histogram.clear();
    EXPECT_EQ(histogram.total(), 0u);
    std::vector<uint64_t> values;
    const size_t n = 1 + random() % 500;
    for (size_t i = 0; i < n; ++i) {
      // Even rounds draw from 1 to 60, so values repeat often; odd rounds go up to 1023, the last
      // spread with a bucket to itself. Within that range the histogram must match the sorted
      // values exactly, not just to a bucket.
      values.push_back(1 + random() % (round % 2 == 0 ? 60 : 1023));
      histogram.add(values.back());
    }
    for (const unsigned percent : {1u, 10u, 50u, 90u, 99u, 100u}) {
      ASSERT_EQ(histogram.percentile(percent), nearest_rank(values, percent))
          << "round " << round << ", p" << percent;
    }
  }
}

TEST(SpreadHistogramTest, AboveTheExactRangeAPercentileIsItsBucketsLowest) {
  SpreadHistogram histogram;
  for (const uint64_t spread : {1ull, 5000ull, 5001ull, 5007ull, 70000ull, 4294967295ull})
    histogram.add(spread);
  // 5000 to 5007 share the bucket [5000, 5008); 70000 is in [69888, 70016).
  EXPECT_EQ(histogram.percentile(16), 1u);
  // Of six values, 16 percent gives rank (96 + 99) / 100 = 1 and 17 percent gives 201 / 100 = 2.
  // Ranks 2 to 4 all fall in the bucket from 5000, and 67 is the first whole percentage to reach
  // rank 5.
  EXPECT_EQ(histogram.percentile(17), 5000u);
  EXPECT_EQ(histogram.percentile(50), 5000u);
  EXPECT_EQ(histogram.percentile(67), 69888u);
  // The last bucket is 2^22 wide, so the largest spread reads as 2^32 - 4194304 = 4290772992.
  EXPECT_EQ(histogram.percentile(100), 4290772992u);
  // A clear after wide spreads leaves nothing behind.
  histogram.clear();
  histogram.add(9);
  EXPECT_EQ(histogram.percentile(100), 9u);
  EXPECT_EQ(histogram.percentile(1), 9u);
}

TEST(FixedPointTest, TextsWithTheirDecimals) {
  struct Case {
    Int128 value;
    int decimals;
    const char* text;
  };
  // The value counts units of the last decimal place: 58750 with 2 decimals is 587.50. Zeros are
  // added in front where digits run short, as 5 becomes 0.05, and kept at the end. The last row is
  // past int64_t, so the cast comes before the multiplication.
  const Case cases[] = {
      {0, 0, "0"},
      {5, 0, "5"},
      {5, 2, "0.05"},
      {-5, 2, "-0.05"},
      {58750, 2, "587.50"},
      {-123400, 4, "-12.3400"},
      {1, 6, "0.000001"},
      {1000000, 6, "1.000000"},
      {Int128{INT64_MAX} * 1000, 3, "9223372036854775807.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixed_text(c.value, c.decimals), c.text);
}

TEST(FixedPointTest, RatiosRoundHalvesAwayFromZero) {
  // The third argument scales the quotient before it is rounded: 598 / 6 * 10000 = 996666.67
  // becomes 996667, which is 99.6667 to four decimals.
  EXPECT_EQ(rounded_ratio(598, 6, 10000), 996667);  // 99.66666...
  EXPECT_EQ(rounded_ratio(1, 8, 100), 13);          // 12.5
  EXPECT_EQ(rounded_ratio(-1, 8, 100), -13);
  EXPECT_EQ(rounded_ratio(3, 8, 100), 38);  // 37.5
  EXPECT_EQ(rounded_ratio(1, 3, 1000000), 333333);
  EXPECT_EQ(rounded_ratio(2, 3, 1000000), 666667);
  EXPECT_EQ(rounded_ratio(0, 7, 10000), 0);
  // A notional of 2^90 over a volume of 2^40 ticks: 2^50 exactly.
  const Int128 notional = Int128{1} << 90;
  EXPECT_EQ(rounded_ratio(notional, uint64_t{1} << 40, 10000), (Int128{1} << 50) * 10000);
  // The extra 1 adds only 2^-40 to the quotient, far below a half, so it rounds back to 2^50 with
  // the sign kept.
  EXPECT_EQ(rounded_ratio(-notional - 1, uint64_t{1} << 40, 1), -(Int128{1} << 50));
}

TEST(FixedPointTest, Ticks) {
  struct Case {
    const char* text;
    int64_t units;
    int scale;
  };
  // A tick is units / 10^scale, and the scale is the number of decimals written: "2.50" stays 250
  // at scale 2 and is not reduced to 25 at scale 1.
  const Case good[] = {
      {"0.01", 1, 2},   {"1", 1, 0},           {"0.0025", 25, 4},          {".5", 5, 1},
      {"2.50", 250, 2}, {"0.000000001", 1, 9}, {"999999999", 999999999, 0}};
  for (const Case& c : good) {
    Tick tick;
    ASSERT_TRUE(parse_tick(c.text, tick)) << c.text;
    EXPECT_EQ(tick.units, c.units) << c.text;
    EXPECT_EQ(tick.scale, c.scale) << c.text;
  }
  for (const char* bad : {"", "0", "0.00", ".", "-0.01", "+1", "1e-2", "0.0000000001", "1234567890",
                          "1.2.3", "1,5", " 1"}) {
    Tick tick;
    EXPECT_FALSE(parse_tick(bad, tick)) << bad;
  }
}

TEST(ClockTest, DurationsAndTimesOfDay) {
  int64_t ns = 0;
  ASSERT_TRUE(parse_duration("5m", ns));
  EXPECT_EQ(ns, 300 * kNanosecondsPerSecond);
  ASSERT_TRUE(parse_duration("90s", ns));
  EXPECT_EQ(ns, 90 * kNanosecondsPerSecond);
  ASSERT_TRUE(parse_duration("24h", ns));
  EXPECT_EQ(ns, 86400 * kNanosecondsPerSecond);
  ASSERT_TRUE(parse_duration("86400s", ns));
  for (const char* bad :
       {"", "5", "m", "0m", "25h", "1441m", "86401s", "1.5m", "-5m", "5M", "5 m", "5ms", "5d"}) {
    EXPECT_FALSE(parse_duration(bad, ns)) << bad;
  }
  EXPECT_EQ(clock_text(0), "00:00:00");
  EXPECT_EQ(clock_text(34200004241176), "09:30:00");
  // The fraction is cut off, not rounded: a nanosecond before 16:00:00 still shows 15:59:59.
  EXPECT_EQ(clock_text(57599999999999), "15:59:59");
  // 90000 seconds are 25 hours, and the hours run on past 24 instead of starting again at 0.
  EXPECT_EQ(clock_text(90000 * kNanosecondsPerSecond), "25:00:00");
  EXPECT_EQ(precise_clock_text(34200004241176), "09:30:00.004241176");
  EXPECT_EQ(precise_clock_text(34200500000000), "09:30:00.5");
  EXPECT_EQ(precise_clock_text(34200000000000), "09:30:00");
  EXPECT_EQ(seconds_text(34200000000010), "34200.00000001");
  EXPECT_EQ(seconds_text(1), "0.000000001");
}

// The lines a LineReader gives of `text`, read from a file, each as
// "<number>:<line>", and a last entry for how it ended.
std::vector<std::string> lines_of(const std::string& text) {
  TempDir dir;
  const int fd = open(dir.write("lines", text).c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  LineReader reader(fd);
  std::vector<std::string> lines;
  std::string_view line;
  for (;;) {
    const LineReader::Status status = reader.next(line);
    if (status != LineReader::Status::kLine) {
      lines.push_back(status == LineReader::Status::kEnd ? "end"
                      : status == LineReader::Status::kTooLong
                          ? "too long at " + std::to_string(reader.line_number())
                          : "error");
      break;
    }
    lines.push_back(std::to_string(reader.line_number()) + ":" + std::string(line));
  }
  close(fd);
  return lines;
}

TEST(LineReaderTest, LinesAcrossBlocks) {
  EXPECT_EQ(lines_of(""), std::vector<std::string>{"end"});
  EXPECT_EQ(lines_of("a\n\nb"), (std::vector<std::string>{"1:a", "2:", "3:b", "end"}));
  // Lines of the longest length, 256 to a block, after a first line that
  // puts a block's end just before, at or just after a newline.
  const std::string longest(LineReader::kMaxLineBytes - 1, 'x');
  // A first line of 0 bytes puts a later newline on the first byte after a block's end, and one of
  // 4095 bytes puts it on the block's last byte.
  for (const size_t first : {0, 1, 2, 4094, 4095}) {
    std::string text(first, 'f');
    text += "\n";
    for (int i = 0; i < 600; ++i) text += longest + "\n";
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 602u) << first;
    EXPECT_EQ(lines[0], "1:" + std::string(first, 'f'));
    for (size_t i = 1; i <= 600; ++i) ASSERT_EQ(lines[i], std::to_string(i + 1) + ":" + longest);
  }
  // Lines of random lengths keep their order, numbers and bytes.
  std::mt19937_64 random(11);
  std::string text;
  std::vector<std::string> expected;
  while (text.size() < 3 * LineReader::kBlockBytes) {
    std::string line(random() % (LineReader::kMaxLineBytes + 1), 'a');
    for (char& c : line) c = static_cast<char>('a' + random() % 26);
    text += line + "\n";
    expected.push_back(std::to_string(expected.size() + 1) + ":" + line);
  }
  expected.push_back("end");
  EXPECT_EQ(lines_of(text), expected);
}

TEST(LineReaderTest, ALineBeyondTheBoundIsAnError) {
  const std::string longest(LineReader::kMaxLineBytes, 'q');
  // The bound leaves out the newline, so kMaxLineBytes bytes are still a line. Three entries are
  // two lines and "end"; a refused second line would leave only two.
  EXPECT_EQ(lines_of("a\n" + longest + "\n").size(), 3u);
  EXPECT_EQ(lines_of("a\n" + longest).size(), 3u);
  EXPECT_EQ(lines_of("a\n" + longest + "q\nb\n").back(), "too long at 2");
  EXPECT_EQ(lines_of("a\n" + longest + "q").back(), "too long at 2");
  // One that runs over a block's end: 255 lines of 4096 bytes fill the
  // block but for 4096 bytes.
  std::string text;
  for (int i = 0; i < 255; ++i) text += std::string(LineReader::kMaxLineBytes - 1, 'a') + "\n";
  EXPECT_EQ(lines_of(text + longest + "q\n").back(), "too long at 256");
  EXPECT_EQ(lines_of(text + longest + "\n").size(), 257u);
}

TEST(MessageTimesTest, OneLineAMessageInOrder) {
  TempDir dir;
  const int fd =
      open(dir.write("times", "34200.5 1\n34200.5 1\n34201 3\n34200 4\n").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  MessageTimes times(fd);
  EXPECT_EQ(times.time_of(1).nanoseconds, 34200500000000);
  // Asked again, the same message is not read again.
  EXPECT_EQ(times.time_of(1).nanoseconds, 34200500000000);
  EXPECT_EQ(times.time_of(2).nanoseconds, 34200500000000);
  EXPECT_EQ(times.time_of(3).nanoseconds, 34201000000000);
  const TimeOfMessage back = times.time_of(4);
  EXPECT_EQ(back.status, TimeOfMessage::Status::kBadLine);
  EXPECT_EQ(back.line, 4u);
  EXPECT_EQ(back.error, "the time 34200 is before the time on the line before, 34201");
  close(fd);
}

ArgumentsRead read_of(std::vector<const char*> words) {
  // read_arguments takes the words as main does, program name first and counted. words is a copy,
  // so the caller's list stays as it was.
  words.insert(words.begin(), "matcher-summary");
  return read_arguments(static_cast<int>(words.size()), words.data());
}

TEST(ArgumentsTest, OptionsInAnyOrderAndEitherForm) {
  // The report comes first, last and in the middle, and 5m and 300s must give the same period.
  for (const std::vector<const char*>& words :
       {std::vector<const char*>{"r", "--times", "t", "--every", "5m", "--tick", "0.01", "-o", "o"},
        std::vector<const char*>{"--every=5m", "--tick=0.01", "-o", "o", "--times=t", "r"},
        std::vector<const char*>{"--output", "o", "r", "--times", "t", "--every", "300s", "--tick",
                                 "0.01"}}) {
    const ArgumentsRead read = read_of(words);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.arguments.report, "r");
    EXPECT_EQ(read.arguments.times, "t");
    EXPECT_EQ(read.arguments.output, "o");
    EXPECT_EQ(read.arguments.every, 300 * kNanosecondsPerSecond);
    EXPECT_TRUE(read.arguments.tick_given);
    EXPECT_EQ(read.arguments.tick.units, 1);
    EXPECT_EQ(read.arguments.tick.scale, 2);
  }
  // A lone "-" is taken as the report, not as an option. Without --every the period is 0, a length
  // parse_duration refuses when written as "0m", so 0 means not given.
  const ArgumentsRead plain = read_of({"-"});
  EXPECT_EQ(plain.error, "");
  EXPECT_EQ(plain.arguments.report, "-");
  EXPECT_FALSE(plain.arguments.tick_given);
  EXPECT_EQ(plain.arguments.every, 0);
  // --help wins over any mistake.
  EXPECT_TRUE(read_of({"--colour", "--help"}).arguments.help);
  EXPECT_TRUE(read_of({"r", "-h"}).arguments.help);
}

}  // namespace
