// A LOBSTER order-book row read into its levels: dummy and empty levels
// left out, whether a side shows all N, levels that round to one tick
// made one, and the faults of a row; the form of the rows after the first.
#include "book_row.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "integer_field.h"
#include "row.h"

namespace {

using lobster::LineStatus;

// "asks T:S ... bids T:S ... full asks|bids N", or the error's text.
std::string read(std::string_view line, const char* tick = "100", bool round = false) {
  const std::string digits = tick;
  lobster::BookRow row;
  std::string error;
  const LineStatus status = lobster::read_book_row(
      line, true, lobster::integer_of_digits(digits, false), round, row, error);
  // A fault's text stands in for the levels, so one expected string per case serves for good and
  // bad rows alike.
  if (status == LineStatus::kError) return error;
  if (status != LineStatus::kRow) return status == LineStatus::kEmpty ? "empty" : "header";
  std::string text = "asks";
  // Levels are printed in the order they are stored, so the expected strings also pin down that
  // the best comes first.
  for (const lobster::BookLevel& level : row.asks) {
    text += " " + std::to_string(level.ticks) + ":" + std::to_string(level.size);
  }
  text += " bids";
  for (const lobster::BookLevel& level : row.bids) {
    text += " " + std::to_string(level.ticks) + ":" + std::to_string(level.size);
  }
  // The number at the end is how many levels a side the row has room for, not how many were kept:
  // a row of one dummy ask and one dummy bid reads "asks bids full 1".
  text += std::string(" full") + (row.asks_full ? " asks" : "") + (row.bids_full ? " bids" : "");
  return text + " " + std::to_string(row.levels);
}

// At a tick of 100, price 1000200 is 10002 ticks. A level of size 0 is left out even at a real
// price, and its side then no longer counts as full. Ask prices may not fall from one level to the
// next, nor bid prices rise.
TEST(BookRowTest, LevelsBestFirst) {
  const struct {
    std::string line;
    std::string read;
  } cases[] = {
      {"1000200,30,1000000,50,1000300,20,999900,40",
       "asks 10002:30 10003:20 bids 10000:50 9999:40 full asks bids 2"},
      {"1000200,30,1000000,50,9999999999,0,999900,40",
       "asks 10002:30 bids 10000:50 9999:40 full bids 2"},
      {"9999999999,0,-9999999999,0", "asks bids full 1"},
      {"1000200,0,1000000,50", "asks bids 10000:50 full bids 1"},
      {" 1000200 , 30.0 ,1000000,50\r", "asks 10002:30 bids 10000:50 full asks bids 1"},
      {"", "empty"},
      {"ask1,asksize1,bid1,bidsize1", "header"},
      {"1000200,30,1000000", "3 fields, not 4 a level (ask price, ask size, bid price, bid size)"},
      {"1000300,30,1000000,50,1000200,20,999900,40",
       "ask price 1000200 is better than the level before it: levels go best first"},
      {"1000200,30,999900,50,1000300,20,1000000,40",
       "bid price 1000000 is better than the level before it: levels go best first"},
      {"1000250,30,1000000,50",
       "price 1000250 is not a positive whole number of ticks of 100 "
       "(--round rounds it)"},
      {"1000200,-3,1000000,50", "size '-3' is not a whole number of shares"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.line), c.read) << c.line;
  }
}

// Here 1000250 and 1000300 are 2000.5 and 2000.6 ticks, both rounded up to 2001, with sizes 30 and
// 20 added to 50. The asks still count as full, though one level is left of two.
TEST(BookRowTest, LevelsOfOneTickAreOne) {
  // Asks round up, bids down: 10002.5 and 10003 are one ask of 2001 ticks
  // of 500, 10001 and 9999 two bids.
  EXPECT_EQ(read("1000250,30,1000100,50,1000300,20,999900,40", "500", true),
            "asks 2001:50 bids 2000:50 1999:40 full asks bids 2");
  // The first size is the largest that 64 bits hold, so it is accepted alone and the 1 added to it
  // is what fails. The error names the price of the level that went over.
  EXPECT_EQ(read("1000250,18446744073709551615,1000100,50,1000300,1,999900,40", "500", true),
            "sizes at price 1000300 add up to more than 64 bits");
}

// Later rows are checked for their number of fields and for bytes outside ASCII, not for their
// values, so a row with x as a price and the rest blank passes.
TEST(BookRowTest, LaterRowsHaveTheFirstsFields) {
  const struct {
    std::string line;
    LineStatus status;
    std::string error;
  } cases[] = {
      {"1,2,3,4,5,6,7,8", LineStatus::kRow, ""},
      {"x,,,,,,,", LineStatus::kRow, ""},
      {" \t\r", LineStatus::kEmpty, ""},
      {"", LineStatus::kEmpty, ""},
      {"1,2,3,4", LineStatus::kError, "4 fields, where the first row has 8 (2 levels)"},
      {"1,2,3,4,5,6,7,8,9", LineStatus::kError, "9 fields, where the first row has 8 (2 levels)"},
      {"1,2,3,4,5,6,7,\xe9", LineStatus::kError, "a byte that is not ASCII"},
  };
  for (const auto& c : cases) {
    // A fresh string for each row, so that the empty text expected of a good or empty row cannot
    // be upset by an earlier fault.
    std::string error;
    EXPECT_EQ(lobster::check_book_row(c.line, 8, error), c.status) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
  std::string error;
  // Four fields make one level, which the text must give in the singular.
  EXPECT_EQ(lobster::check_book_row("1,2", 4, error), LineStatus::kError);
  EXPECT_EQ(error, "2 fields, where the first row has 4 (1 level)");
}

}  // namespace
