// The conversion of events into matcher messages: each event type in both
// ways with executions, the remaining size of each order, the faults of a
// file and their texts, orders that ended and are forgotten, the count's
// limit, and the skip summary.
#include "conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "book_row.h"
#include "integer_field.h"
#include "order_map.h"
#include "skip_summary.h"

namespace {

struct Converted {
  std::string messages;  // as written, one a line
  // "LINE: text", "book LINE: text" for the order-book row's, or "" when
  // every line converted
  std::string fault;
  lobster::SkippedEvents skipped;
  uint64_t events = 0;
  uint64_t taken = 0;  // events taken from a seed
};

struct Settings {
  const char* tick = "100";
  bool round = false;
  bool replay = true;
  bool requeue = false;
  const char* book = nullptr;  // the order-book row after the first event, to seed from
  size_t ended_generation = 32768;
  uint32_t first_count = 0;  // messages taken as written before the first line
};

Converted convert(const std::vector<std::string>& lines, const Settings& setup = {}) {
  const std::string tick = setup.tick;
  lobster::Conversion conversion;
  conversion.settings.tick = lobster::integer_of_digits(tick, false);
  conversion.settings.round = setup.round;
  conversion.settings.replay = setup.replay;
  conversion.settings.requeue = setup.requeue;
  conversion.orders = lobster::make_order_map(12345, setup.ended_generation);
  conversion.out.count = setup.first_count;
  Converted result;
  std::string error;
  if (setup.book != nullptr) {
    conversion.seeding.on = true;
    conversion.seeding.have_row = true;
    conversion.seeding.first_line = 7;
    const lobster::LineStatus read = lobster::read_book_row(
        setup.book, false, conversion.settings.tick, setup.round, conversion.seeding.first, error);
    EXPECT_EQ(read, lobster::LineStatus::kRow) << error;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lobster::convert_line(conversion, i + 1, lines[i], error)) {
      result.fault =
          (conversion.book_fault_line != 0 ? "book " + std::to_string(conversion.book_fault_line)
                                           : std::to_string(i + 1)) +
          ": " + error;
      break;
    }
  }
  result.messages.assign(conversion.out.block.get(), conversion.out.used);
  result.skipped = conversion.skipped;
  result.events = conversion.events;
  result.taken = conversion.seeding.taken;
  return result;
}

// Rows: time, type, order id, size, price (dollars times 10,000), direction.
const std::vector<std::string> kEveryType = {
    "34200.01,1,11,100,1000000,1",  // buy 100 at 100.00
    "34200.02,1,12,50,1000100,-1",  // sell 50 at 100.01
    "34200.03,4,11,30,1000000,1",   // 30 of the buy executed
    "34200.04,2,11,20,1000000,1",   // 20 of the buy cancelled, 50 left
    "34200.05,3,99,5,1000000,1",    // an order from before the file
    "34200.06,5,0,10,1000050,-1",   // hidden execution
    "34200.07,6,0,10,1000050,1",    // cross trade
    "34200.08,3,11,50,1000000,1",   // the rest of the buy deleted
    "34200.09,7,0,0,-1,-1",         // halt
};

TEST(ConversionTest, EachEventTypeInBothWaysWithExecutions) {
  const Converted replay = convert(kEveryType);
  EXPECT_EQ(replay.fault, "");
  EXPECT_EQ(replay.messages,
            "BUY 100 10000\nSELL 50 10001\nSELL 30 10000\nCANCEL 3\nCANCEL 1\nBUY 50 10000\n"
            "CANCEL 6\n");
  Settings match;
  match.replay = false;
  EXPECT_EQ(convert(kEveryType, match).messages,
            "BUY 100 10000\nSELL 50 10001\nCANCEL 1\nBUY 50 10000\nCANCEL 4\n");
  EXPECT_EQ(replay.skipped.hidden, 1u);
  EXPECT_EQ(replay.skipped.cross, 1u);
  EXPECT_EQ(replay.skipped.halts, 1u);
  EXPECT_EQ(replay.skipped.unplaced, 1u);
  EXPECT_EQ(replay.events, 9u);
}

TEST(ConversionTest, RemainingSizesDecideWhatIsWritten) {
  // A partial cancel of all that is left is a deletion; an execution of
  // all that is left ends the order.
  EXPECT_EQ(convert({"1,1,1,100,200000,1", "1,1,2,10,200000,1", "1,2,1,30,200000,1",
                     "1,2,1,60,200000,1", "1,2,1,10,200000,1", "1,2,2,10,200000,1"})
                .messages,
            "BUY 100 2000\nBUY 10 2000\nCANCEL 1\nBUY 70 2000\nCANCEL 4\nBUY 10 2000\n"
            "CANCEL 6\nCANCEL 2\n");
  EXPECT_EQ(convert({"1,1,7,40,500000,-1", "1,4,7,15,500000,-1", "1,4,7,25,500000,-1"}).messages,
            "SELL 40 5000\nBUY 15 5000\nCANCEL 2\nBUY 25 5000\nCANCEL 4\n");
  // A deletion's size is not compared with what is left.
  EXPECT_EQ(convert({"1,1,7,40,500000,-1", "1,3,7,99999999999999999999,500000,-1"}).messages,
            "SELL 40 5000\nCANCEL 1\n");
}

TEST(ConversionTest, RoundingGoesToThePassiveSideAndExecutionsFollowTheirOrder) {
  Settings round;
  round.round = true;
  EXPECT_EQ(convert({"1,1,1,10,1000050,1", "1,1,2,10,1000150,-1", "1,4,1,4,1000050,1",
                     "1,4,2,4,1000150,-1", "1,1,3,1,50,1"},
                    round)
                .messages,
            "BUY 10 10000\nSELL 10 10002\nSELL 4 10000\nCANCEL 3\nBUY 4 10002\nCANCEL 5\n"
            "BUY 1 0\n");
  Settings tick;
  tick.tick = "500";
  EXPECT_EQ(convert({"1,1,1,10,1234500,1"}, tick).messages, "BUY 10 2469\n");
}

TEST(ConversionTest, FaultsNameTheirLine) {
  const std::vector<std::string> good = {"1,1,1,10,1000000,1", "1,1,2,10,1000100,-1"};
  const struct {
    std::string row;
    std::string fault;
  } cases[] = {
      {"1,8,3,10,1000000,1", "unknown event type 8"},
      {"1,0,3,10,1000000,1", "unknown event type 0"},
      {"1,-7,3,10,1000000,1", "unknown event type -7"},
      {"1,99999999999999999999,3,10,1000000,1", "unknown event type 99999999999999999999"},
      {"1,1,3,10,1000000,0", "direction 0 is neither 1 (buy) nor -1 (sell)"},
      {"1,4,1,10,1000000,+02", "direction 2 is neither 1 (buy) nor -1 (sell)"},
      {"1,1,3,0,1000000,1", "size 0 is not positive"},
      {"1,1,3,-5,1000000,1", "size -5 is not positive"},
      {"1,2,1,-0,1000000,1", "size 0 is not positive"},
      {"1,1,3,2147483648,1000000,1", "size 2147483648 is above 2147483647"},
      {"1,1,3,10,1000050,1",
       "price 1000050 is not a whole number of ticks of 100 (--round rounds it)"},
      {"1,1,3,10,0,1", "price 0 is not positive"},
      {"1,1,3,10,-000,1", "price 0 is not positive"},
      {"1,1,3,10,214748364800,1", "price 214748364800 is 2147483648 ticks, above 2147483647"},
      {"1,1,2,10,1000100,-1", "order id 2 was placed before, on line 2"},
      {"1,1,002.0,10,1000100,-1", "order id 2 was placed before, on line 2"},
      {"1,2,1,11,1000000,1", "size 11 is more than the 10 left of order 1 (placed on line 1)"},
      {"1,4,1,99999999999999999999,1000000,1",
       "size 99999999999999999999 is more than the 10 left of order 1 (placed on line 1)"},
      {"1,1,18446744073709551616,10,1000000,1", "order id 18446744073709551616 is beyond 64 bits"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = good;
    lines.push_back(c.row);
    lines.push_back(good[0]);
    EXPECT_EQ(convert(lines).fault, "3: " + c.fault) << c.row;
  }
  // Halts, hidden executions and cross trades are checked only so far.
  EXPECT_EQ(convert({"1,7,0,0,-1,5", "1,5,0,-3,-1,1", "1,6,0,0,0,-1"}).fault, "");
  EXPECT_EQ(convert({"1,5,0,10,100,3"}).fault, "1: direction 3 is neither 1 (buy) nor -1 (sell)");
  // Ids of either sign and up to 64 bits are orders of their own.
  EXPECT_EQ(convert({"1,1,-5,10,100,1", "1,1,5,10,100,1", "1,1,18446744073709551615,10,100,1",
                     "1,3,-5,1,100,1", "1,3,18446744073709551615,1,100,1"})
                .messages,
            "BUY 10 1\nBUY 10 1\nBUY 10 1\nCANCEL 1\nCANCEL 3\n");
  // An id beyond 64 bits was never placed: its events are skipped.
  EXPECT_EQ(convert({"1,3,18446744073709551616,1,100,1"}).skipped.unplaced, 1u);
}

TEST(ConversionTest, AnEndedOrderIsKnownUntilEnoughOthersHaveEnded) {
  Settings small;
  small.ended_generation = 2;
  // Orders 1 and 2 end and fill a generation.
  const std::vector<std::string> first = {"1,1,1,10,100,1", "1,3,1,10,100,1", "1,1,2,10,100,1",
                                          "1,3,2,10,100,1"};
  std::vector<std::string> again = first;
  again.push_back("1,3,1,10,100,1");
  EXPECT_EQ(convert(again, small).fault, "5: order 1 (placed on line 1) is already gone");
  again.back() = "1,1,1,10,100,1";
  EXPECT_EQ(convert(again, small).fault, "5: order id 1 was placed before, on line 1");
  // Order 3 ends in the next generation: 1 is still known.
  std::vector<std::string> later = first;
  later.insert(later.end(), {"1,1,3,10,100,1", "1,4,3,10,100,1"});
  again = later;
  again.push_back("1,3,1,10,100,1");
  EXPECT_EQ(convert(again, small).fault, "7: order 1 (placed on line 1) is already gone");
  // Once that one is full too and another order ends, 1 and 2 are ids the
  // file never placed.
  later.insert(later.end(), {"1,1,4,10,100,1", "1,3,4,10,100,1", "1,1,5,10,100,1", "1,3,5,10,100,1",
                             "1,3,1,10,100,1", "1,1,1,7,100,-1", "1,3,1,7,100,-1"});
  const Converted forgotten = convert(later, small);
  EXPECT_EQ(forgotten.fault, "");
  EXPECT_EQ(forgotten.skipped.unplaced, 1u);
  EXPECT_EQ(forgotten.messages,
            "BUY 10 1\nCANCEL 1\nBUY 10 1\nCANCEL 3\nBUY 10 1\nSELL 10 1\nCANCEL 6\nBUY 10 1\n"
            "CANCEL 8\nBUY 10 1\nCANCEL 10\nSELL 7 1\nCANCEL 12\n");
  // Ids below the highest placed are looked up like any other.
  EXPECT_EQ(convert({"1,1,9,10,100,1", "1,1,3,10,100,1", "1,1,3,10,100,1"}).fault,
            "3: order id 3 was placed before, on line 2");
}

TEST(ConversionTest, TheCountStopsAtTheLargestMatcherReads) {
  Settings near;
  near.first_count = 2147483646;
  // One message to go: a new order fits, a partial cancel's two do not.
  EXPECT_EQ(convert({"1,1,1,10,100,1"}, near).fault, "");
  EXPECT_EQ(convert({"1,1,1,10,100,1", "1,3,1,10,100,1"}, near).fault,
            "2: more than 2147483647 messages to write");
  near.first_count = 2147483645;
  EXPECT_EQ(convert({"1,1,1,10,100,1", "1,4,1,5,100,1"}, near).fault,
            "2: more than 2147483647 messages to write");
  EXPECT_EQ(convert({"1,1,1,10,100,1", "1,2,1,5,100,1"}, near).fault,
            "2: more than 2147483647 messages to write");
  EXPECT_EQ(convert({"1,1,1,10,100,1", "1,2,1,10,100,1"}, near).fault, "");
}

TEST(ConversionTest, AHeaderIsTakenOnlyBeforeTheFirstRow) {
  const Converted headed =
      convert({"\xEF\xBB\xBF", "  ", "time,type,order_id,size,price,direction", "1,1,1,10,100,1"});
  EXPECT_EQ(headed.fault, "");
  EXPECT_EQ(headed.messages, "BUY 10 1\n");
  EXPECT_EQ(headed.events, 1u);
  EXPECT_EQ(convert({"1,1,1,10,100,1", "time,type,order_id,size,price,direction"}).fault,
            "2: time 'time' is not a number of seconds");
  EXPECT_EQ(convert({"time,type,order_id,size,price,direction", "t,y,p,e,s,x"}).fault,
            "2: time 't' is not a number of seconds");
  // The mark belongs to line 1 alone.
  EXPECT_EQ(convert({"",
                     "\xEF\xBB\xBF"
                     "1,1,1,10,100,1"})
                .fault,
            "2: a byte that is not ASCII");
}

// Two levels a side: asks 30 at 10002 and 20 at 10003, bids 50 at 10000
// and 40 at 9999; as seeds, messages 1 to 4.
constexpr const char* kTwoLevels = "1000200,30,1000000,50,1000300,20,999900,40";
constexpr const char* kTwoLevelSeeds = "BUY 50 10000\nBUY 40 9999\nSELL 30 10002\nSELL 20 10003\n";

TEST(SeedingTest, TheBookBeforeTheFirstEventIsItsRowWithTheEventUndone) {
  const struct {
    const char* book;
    const char* first;
    std::string messages;  // the seeds, then the first event's: none at a fault of the book
    std::string fault;
  } cases[] = {
      // A new order: what it placed comes off its level, and a level it
      // made goes.
      {kTwoLevels, "1,1,1,20,1000000,1",
       "BUY 30 10000\nBUY 40 9999\nSELL 30 10002\nSELL 20 10003\nBUY 20 10000\n", ""},
      {kTwoLevels, "1,1,1,50,1000000,1",
       "BUY 40 9999\nSELL 30 10002\nSELL 20 10003\nBUY 50 10000\n", ""},
      // Beyond the two levels shown: nothing seen changed.
      {kTwoLevels, "1,1,1,5,999800,1", std::string(kTwoLevelSeeds) + "BUY 5 9998\n", ""},
      {kTwoLevels, "1,3,900,10,1000500,-1", kTwoLevelSeeds, ""},
      // A deletion or an execution gives back what it took, to a level
      // that it emptied too; the event then takes it from the seed.
      {kTwoLevels, "1,3,900,10,1000200,-1",
       "BUY 50 10000\nBUY 40 9999\nSELL 40 10002\nSELL 20 10003\nCANCEL 3\nSELL 30 10002\n", ""},
      {kTwoLevels, "1,4,900,15,1000100,-1",
       "BUY 50 10000\nBUY 40 9999\nSELL 15 10001\nSELL 30 10002\nSELL 20 10003\n"
       "BUY 15 10001\nCANCEL 6\n",
       ""},
      {kTwoLevels, "1,2,900,10,1000000,1",
       "BUY 60 10000\nBUY 40 9999\nSELL 30 10002\nSELL 20 10003\nCANCEL 1\nBUY 50 10000\n", ""},
      // A side with fewer levels than the row has shows all it has.
      {"1000200,30,1000000,50,9999999999,0,999900,40", "1,3,900,10,1000500,-1",
       "BUY 50 10000\nBUY 40 9999\nSELL 30 10002\nSELL 10 10005\nCANCEL 4\n", ""},
      // Events that change no visible level.
      {kTwoLevels, "1,5,0,10,1000100,-1", kTwoLevelSeeds, ""},
      {kTwoLevels, "1,6,0,10,1000100,-1", kTwoLevelSeeds, ""},
      {kTwoLevels, "1,7,0,0,-1,-1", kTwoLevelSeeds, ""},
      // Rows that the first event cannot have left.
      {kTwoLevels, "1,1,1,5,1000100,1", "",
       "book 7: the first event places 5 at bid price 1000100, but this row shows nothing there"},
      {kTwoLevels, "1,1,1,60,1000000,1", "",
       "book 7: the first event places 60 at bid price 1000000, but this row shows only 50 "
       "there"},
      {kTwoLevels, "1,2,900,10,1000100,-1", "",
       "book 7: the first event cancels a part of an order at ask price 1000100, where this row "
       "shows none left"},
      {"1000000,30,1000000,50", "1,5,0,1,1,1", "",
       "book 7: the book before the first event is crossed: its best bid, at 10000 ticks, is not "
       "below its best ask, at 10000"},
      {"1000200,3000000000,1000000,50", "1,5,0,1,1,1", "",
       "book 7: size 3000000000 at the ask of 10002 ticks, before the first event, is above "
       "2147483647"},
      // A fault of the event's own row is the row's.
      {kTwoLevels, "1,9,1,5,1000000,1", kTwoLevelSeeds, "1: unknown event type 9"},
  };
  for (const auto& c : cases) {
    Settings seeded;
    seeded.requeue = true;
    seeded.book = c.book;
    const Converted converted = convert({c.first}, seeded);
    EXPECT_EQ(converted.fault, c.fault) << c.first;
    EXPECT_EQ(converted.messages, c.messages) << c.first;
  }
  // Levels that round to one tick are one seed.
  Settings rounded;
  rounded.tick = "500";
  rounded.round = true;
  rounded.book = "1000250,30,1000100,50,1000300,20,999900,40";
  EXPECT_EQ(convert({"1,7,0,0,-1,-1"}, rounded).messages,
            "BUY 50 2000\nBUY 40 1999\nSELL 50 2001\n");
}

TEST(SeedingTest, EventsOfOrdersBeforeTheFileTakeFromTheSeedAtTheirPrice) {
  const std::vector<std::string> rows = {
      "1,5,0,1,1000100,1",     // seeds: 1 BUY 50 10000, 2 SELL 30 10002
      "2,1,1,20,1000000,1",    // 3, behind the seed
      "3,3,900,10,1000000,1",  // 40 left of the seed
      "4,4,901,25,1000000,1",  // 15 left
      "5,3,902,99,1000000,1",  // more than is left: all of it
      "6,3,903,5,1000000,1",   // nothing left there: skipped
      "7,2,904,10,1000200,-1",
  };
  const struct {
    bool replay;
    bool requeue;
    std::string messages;
  } cases[] = {
      {true, true,
       "BUY 50 10000\nSELL 30 10002\nBUY 20 10000\n"
       "CANCEL 1\nBUY 40 10000\nCANCEL 3\nBUY 20 10000\n"  // the seed stays ahead of order 1
       "SELL 25 10000\nCANCEL 8\nCANCEL 5\nCANCEL 2\nSELL 20 10002\n"},
      // Without the queue kept, the seed's rest goes behind order 1, which
      // the replayed execution then meets first.
      {true, false,
       "BUY 50 10000\nSELL 30 10002\nBUY 20 10000\nCANCEL 1\nBUY 40 10000\n"
       "SELL 25 10000\nCANCEL 6\nCANCEL 5\nCANCEL 2\nSELL 20 10002\n"},
      {false, true,
       "BUY 50 10000\nSELL 30 10002\nBUY 20 10000\nCANCEL 1\nBUY 40 10000\nCANCEL 3\n"
       "BUY 20 10000\nCANCEL 5\nCANCEL 2\nSELL 20 10002\n"},
  };
  for (const auto& c : cases) {
    Settings seeded;
    seeded.book = "1000200,30,1000000,50";
    seeded.replay = c.replay;
    seeded.requeue = c.requeue;
    const Converted converted = convert(rows, seeded);
    EXPECT_EQ(converted.fault, "");
    EXPECT_EQ(converted.messages, c.messages) << c.replay << c.requeue;
    EXPECT_EQ(converted.taken, 4u);
    EXPECT_EQ(converted.skipped.unplaced, 1u);
  }
  // An order the file placed and ended is still no seed's.
  Settings seeded;
  seeded.book = "1000200,30,1000000,50";
  EXPECT_EQ(
      convert({"1,1,1,20,1000000,1", "2,3,1,20,1000000,1", "3,3,1,20,1000000,1"}, seeded).fault,
      "3: order 1 (placed on line 1) is already gone");
}

TEST(RequeueTest, APartialCancelReplacesTheOrdersBehindIt) {
  const std::vector<std::string> rows = {
      "1,1,1,100,200000,1",  // 1
      "1,1,2,10,200000,1",   // 2
      "1,1,3,20,200000,1",   // 3
      "1,1,4,5,199900,1",    // 4, at another price
      "1,2,2,4,200000,1",    // order 2 and order 3 behind it
      "1,3,3,20,200000,1",   //
      "1,2,1,30,200000,1",   // order 1 and order 2, order 3 gone
      "1,2,2,6,200000,1",    // all that is left: a deletion
      "1,2,1,70,200000,1",
  };
  Settings requeue;
  requeue.requeue = true;
  EXPECT_EQ(convert(rows, requeue).messages,
            "BUY 100 2000\nBUY 10 2000\nBUY 20 2000\nBUY 5 1999\n"
            "CANCEL 2\nBUY 6 2000\nCANCEL 3\nBUY 20 2000\n"
            "CANCEL 8\n"
            "CANCEL 1\nBUY 70 2000\nCANCEL 6\nBUY 6 2000\n"
            "CANCEL 13\nCANCEL 11\n");
  EXPECT_EQ(convert(rows).messages,
            "BUY 100 2000\nBUY 10 2000\nBUY 20 2000\nBUY 5 1999\n"
            "CANCEL 2\nBUY 6 2000\nCANCEL 3\nCANCEL 1\nBUY 70 2000\nCANCEL 6\nCANCEL 9\n");
  // The orders behind, re-placed, count toward the limit.
  requeue.first_count = 2147483647 - 9;
  EXPECT_EQ(convert({rows[0], rows[1], rows[2], "1,2,1,1,200000,1"}, requeue).fault, "");
  requeue.first_count = 2147483647 - 8;
  EXPECT_EQ(convert({rows[0], rows[1], rows[2], "1,2,1,1,200000,1"}, requeue).fault,
            "4: more than 2147483647 messages to write");
}

TEST(SkipSummaryTest, CountsByKindWithTheirShare) {
  const struct {
    lobster::SkippedEvents skipped;
    uint64_t events;
    std::string line;
  } cases[] = {
      {{0, 0, 0, 0}, 10, ""},
      {{1, 1, 1, 1},
       9,
       "matcher-lobster: skipped 4 of 9 events (44.4%): 1 hidden execution, 1 cross trade, "
       "1 trading halt, 1 of an order placed before the file starts\n"},
      {{1000, 200, 4, 30},
       24201,
       "matcher-lobster: skipped 1234 of 24201 events (5.1%): 1000 hidden executions, "
       "200 cross trades, 4 trading halts, 30 of orders placed before the file starts\n"},
      {{0, 0, 0, 3},
       5,
       "matcher-lobster: skipped 3 of 5 events (60.0%): 3 of orders placed before the file "
       "starts\n"},
      {{0, 0, 1, 0}, 1, "matcher-lobster: skipped 1 of 1 event (100.0%): 1 trading halt\n"},
      {{0, 2, 0, 0},
       100000,
       "matcher-lobster: skipped 2 of 100000 events (<0.1%): 2 cross trades\n"},
      {{99999, 0, 0, 0},
       100000,
       "matcher-lobster: skipped 99999 of 100000 events (>99.9%): 99999 hidden executions\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lobster::skip_summary(c.skipped, c.events), c.line);
  }
}

}  // namespace
