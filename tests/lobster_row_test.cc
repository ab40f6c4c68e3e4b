// A LOBSTER line read into its fields: the checks of the text and the
// order they are made in, and the one place where a header row is one.
#include "row.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "integer_field.h"

namespace {

using lobster::LineStatus;

// "row T I S P D" with the values as Python prints them, "empty",
// "header", or the error's text.
std::string read(std::string_view line, bool header_allowed = false) {
  lobster::Row row;
  std::string error;
  switch (lobster::read_row(line, header_allowed, row, error)) {
    case LineStatus::kEmpty:
      return "empty";
    case LineStatus::kHeader:
      return "header";
    case LineStatus::kError:
      return error;
    case LineStatus::kRow:
      break;
  }
  std::string text = "row";
  for (const lobster::Integer* value :
       {&row.type, &row.order_id, &row.size, &row.price, &row.direction}) {
    text += ' ';
    lobster::append_integer(text, *value);
  }
  return text;
}

const std::string kSix = " fields, not 6 (time, type, order id, size, price, direction)";

TEST(RowTest, FieldsAndTheFirstFaultOfALine) {
  const struct {
    std::string_view line;
    std::string read;
  } cases[] = {
      {"34200.01,1,11,100,1000000,1", "row 1 11 100 1000000 1"},
      {" 34200.01 ,\t1\x0b, 11 ,100\x1c,1000000\x1f,1\r", "row 1 11 100 1000000 1"},
      {"34200.01,1.0,11.0,100.0,5853300.0,-1.0", "row 1 11 100 5853300 -1"},
      {"1,+1,007,-0,99999999999999999999999,+1", "row 1 7 0 99999999999999999999999 1"},
      {"", "empty"},
      {" \t\r\x1c", "empty"},
      {",", "2" + kSix},
      {"34200.3,1,3,10,1000000", "5" + kSix},
      {"34200.3,1,3,10,1000000,1,0", "7" + kSix},
      {",,,,,,,,,,", "11" + kSix},
      // The bytes come first, then the count, then the fields in order.
      {"34200.3,1,3,10,1000000,1\xe9", "a byte that is not ASCII"},
      {"noon,x\xe9", "a byte that is not ASCII"},
      {"noon,x", "2" + kSix},
      {"noon,new,x,y,z,w", "time 'noon' is not a number of seconds"},
      {"-1,1,3,10,1000000,1", "time '-1' is not a number of seconds"},
      {"nan,1,3,10,1000000,1", "time 'nan' is not a number of seconds"},
      {",1,3,10,1000000,1", "time '' is not a number of seconds"},
      {"1,new,x3,1e3,100.00,", "type 'new' is not an integer"},
      {"1,1,x3,1e3,100.00,", "order id 'x3' is not an integer"},
      {"1,1,3,1e3,100.00,", "size '1e3' is not an integer"},
      {"1,1,3,10,100.00,", "price '100.00' is not an integer"},
      {"1,1,3,10,5853300.5,1", "price '5853300.5' is not an integer"},
      {"1,1,3,10,100,", "direction '' is not an integer"},
      {"1,1,3,10,100,1 0", "direction '1 0' is not an integer"},
      // What the numbers mean is not the row's business.
      {"1,8,3,-5,0,2", "row 8 3 -5 0 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.line), c.read) << c.line;
  }
}

TEST(RowTest, AHeaderIsSixFieldsNoneOfThemANumberWhereOneMayStand) {
  const struct {
    std::string_view line;
    std::string allowed;
    std::string elsewhere;
  } cases[] = {
      {"time,type,order_id,size,price,direction", "header",
       "time 'time' is not a number of seconds"},
      {"\"Time\", \"Type\", \"Order ID\", Size, Price, Direction", "header",
       "time '\"Time\"' is not a number of seconds"},
      // One number among the fields: a row with a fault.
      {"time,1,order_id,size,price,direction", "time 'time' is not a number of seconds",
       "time 'time' is not a number of seconds"},
      {"time,type,order_id,size,price,inf", "time 'time' is not a number of seconds",
       "time 'time' is not a number of seconds"},
      // An empty field is no header's.
      {"time,type,,size,price,direction", "time 'time' is not a number of seconds",
       "time 'time' is not a number of seconds"},
      {"time,type,order_id,size,price", "5" + kSix, "5" + kSix},
      {"", "empty", "empty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.line, true), c.allowed) << c.line;
    EXPECT_EQ(read(c.line, false), c.elsewhere) << c.line;
  }
}

}  // namespace
