// The converter's fields: integers of any length (with ".0" as exports
// write them), the time as Python's float() reads it, prices in ticks with
// Python's arithmetic, and fields and arguments quoted as repr() quotes
// them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "float_field.h"
#include "integer_field.h"
#include "price_ticks.h"
#include "python_text.h"

namespace {

using lobster::Integer;

// The value as Python prints it, or "none" for a field that is no integer.
std::string shown(std::string_view field) {
  // Going through the printed form lets one table hold both outcomes and shows what parsing
  // normalises: leading zeros, a plus sign, a trailing ".0" and the sign of zero.
  const std::optional<Integer> value = lobster::parse_row_integer(field);
  if (!value) return "none";
  std::string text;
  lobster::append_integer(text, *value);
  return text;
}

// The one fraction taken is exactly ".0": "1.0" gives 1, while "100.00", "5." and ".0" are
// refused, and so are exponents, underscores and spaces. The two values around
// 18446744073709551615 stand on either side of what 64 bits hold.
TEST(IntegerFieldTest, FormsOfAWholeNumber) {
  const struct {
    const char* field;
    const char* shown;
  } cases[] = {
      {"0", "0"},
      {"42", "42"},
      {"+42", "42"},
      {"-42", "-42"},
      {"007", "7"},
      {"-0", "0"},
      {"+000", "0"},
      {"5853300.0", "5853300"},
      {"1.0", "1"},
      {"-1.0", "-1"},
      {"0.0", "0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "18446744073709551616"},
      {"-000123456789012345678901234567890", "-123456789012345678901234567890"},
      {"99999999999999999999.0", "99999999999999999999"},
      {"5853300.5", "none"},
      {"100.00", "none"},
      {".0", "none"},
      {"5.", "none"},
      {"1.0.0", "none"},
      {"", "none"},
      {"+", "none"},
      {"-", "none"},
      {"+-5", "none"},
      {"1e3", "none"},
      {"1_000", "none"},
      {"0x10", "none"},
      {"5abc", "none"},
      {" 5", "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(c.field), c.shown) << c.field;
  }
  // The length is given because a view made from the bare literal would end at the NUL and see a
  // valid "5".
  EXPECT_EQ(shown(std::string_view("5\0", 2)), "none");
}

// Width goes by value, not by the characters written. The first field has 22 digits, yet without
// its zeros it is UINT64_MAX and fits in magnitude. One more than that is wide, and its digits are
// kept without the leading zeros.
TEST(IntegerFieldTest, WideValuesKeepTheirDigitsAndSmallOnesTheirMagnitude) {
  const Integer small = *lobster::parse_row_integer("-0018446744073709551615");
  EXPECT_FALSE(small.wide);
  EXPECT_TRUE(small.negative);
  EXPECT_EQ(small.magnitude, 18446744073709551615u);
  const Integer wide = *lobster::parse_row_integer("0018446744073709551616");
  EXPECT_TRUE(wide.wide);
  EXPECT_EQ(wide.digits, "18446744073709551616");
  EXPECT_TRUE(lobster::is_positive(wide));
  // A wide value is above the largest limit that a uint64_t can state, so even UINT64_MAX does not
  // admit it.
  EXPECT_FALSE(lobster::positive_at_most(wide, UINT64_MAX));
  EXPECT_TRUE(lobster::equals(*lobster::parse_row_integer("-1.0"), -1));
  EXPECT_FALSE(lobster::equals(*lobster::parse_row_integer("1"), -1));
}

// A time must be a number that is neither negative nor NaN, so "-1" passes the first check and
// fails the second. The sign is judged after rounding to a double: "-1e-400" becomes -0.0 and
// passes, but "-2.5e-324" rounds to the smallest negative double and fails. "1e400" overflows to
// infinity, which passes as "inf" does. An underscore must stand between two digits.
TEST(FloatFieldTest, TimesAsFloatReadsThem) {
  const struct {
    const char* field;
    bool number;
    bool seconds;
  } cases[] = {
      {"34200.017", true, true},  {"0", true, true},           {"-0", true, true},
      {"-0.000", true, true},     {"-1", true, false},         {"-1e-400", true, true},
      {"-2.5e-324", true, false}, {"1e400", true, true},       {".5", true, true},
      {"5.", true, true},         {"+.5e-3", true, true},      {"1E-3", true, true},
      {"1_0", true, true},        {"1_000.000_1", true, true}, {"1e1_0", true, true},
      {"inf", true, true},        {"Infinity", true, true},    {"iNf", true, true},
      {"+inf", true, true},       {"-inf", true, false},       {"nan", true, false},
      {"-NaN", true, false},      {"1__0", false, false},      {"_1", false, false},
      {"1_", false, false},       {"1_.5", false, false},      {"1._5", false, false},
      {"1.5_e3", false, false},   {"1e_3", false, false},      {"inf_", false, false},
      {".", false, false},        {"e5", false, false},        {"1e", false, false},
      {"1e+", false, false},      {"0x10", false, false},      {"in", false, false},
      {"infin", false, false},    {"", false, false},          {"noon", false, false},
      {"1 0", false, false},      {"--1", false, false},       {"time", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lobster::is_python_float(c.field), c.number) << c.field;
    EXPECT_EQ(lobster::is_seconds(c.field), c.seconds) << c.field;
  }
}

// Both texts must be integers, since the parsed values are dereferenced unchecked. Each status
// becomes a text of its own, so a row can expect either a count or a refusal.
std::string ticks_of(const char* price, const char* tick, bool round, bool buy) {
  const lobster::Ticks result = lobster::price_ticks(*lobster::parse_row_integer(price),
                                                     *lobster::parse_row_integer(tick), round, buy);
  switch (result.status) {
    case lobster::TicksStatus::kOk:
      return std::to_string(result.ticks);
    case lobster::TicksStatus::kNotPositive:
      return "not positive";
    case lobster::TicksStatus::kNotWhole:
      return "not whole";
    case lobster::TicksStatus::kAboveInt32:
      // The limit's value comes as text because it may need more than 64 bits, as
      // 18446744073709551616 over a tick of 1 does.
      return "above " + result.above_limit;
  }
  // Reached only by a status outside the four above; the empty text matches no row, so the test
  // would fail.
  return "";
}

// The limit is held against the rounded quotient: 214748364701 / 100 is 2147483647 with 1 left
// over, which a sell rounds up to 2147483648, one above the largest int32. A price of 0 is
// refused, but 50 / 100 for a buy may round down to 0. Without rounding, a remainder is refused
// whatever the side.
TEST(PriceTicksTest, QuotientsRemaindersAndTheLimit) {
  const struct {
    const char* price;
    const char* tick;
    bool round;
    bool buy;
    const char* ticks;
  } cases[] = {
      {"1234500", "100", false, true, "12345"},
      {"1234500", "500", false, true, "2469"},
      {"1000050", "100", false, true, "not whole"},
      {"1000050", "100", true, true, "10000"},   // a buy rounds down
      {"1000050", "100", true, false, "10001"},  // a sell up
      {"50", "100", true, true, "0"},            // down to nothing: still a buy at 0
      {"50", "100", true, false, "1"},
      {"0", "100", true, true, "not positive"},
      {"-5", "100", true, true, "not positive"},
      {"214748364700", "100", false, true, "2147483647"},
      {"214748364800", "100", false, true, "above 2147483648"},
      {"214748364701", "100", true, false, "above 2147483648"},
      {"18446744073709551615", "1", false, true, "above 18446744073709551615"},
      // Beyond 64 bits, by the digits.
      {"18446744073709551616", "1", false, true, "above 18446744073709551616"},
      {"18446744073709551616", "100", false, true, "not whole"},
      {"18446744073709551616", "100", true, false, "above 184467440737095517"},
      {"100000000000000000000000000000", "100000000000000000000", false, true, "1000000000"},
      {"100000000000000000000000000001", "100000000000000000000", true, false, "1000000001"},
      {"100000000000000000000000000001", "100000000000000000000", true, true, "1000000000"},
      {"99", "100000000000000000000", true, false, "1"},
      {"99", "100000000000000000000", false, false, "not whole"},
      {"300000000000000000000", "100000000000000000000", false, true, "3"},
  };
  for (const auto& c : cases) {
    // Several rows share a price and differ only in tick, rounding or side, so the message names
    // all four.
    EXPECT_EQ(ticks_of(c.price, c.tick, c.round, c.buy), c.ticks)
        << c.price << " / " << c.tick << (c.round ? " rounded" : "") << (c.buy ? " buy" : " sell");
  }
}

// The function under test appends, so starting from an empty string returns exactly what it added.
std::string field_quoted(std::string_view field) {
  std::string text;
  lobster::append_field_quoted(text, field);
  return text;
}

std::string argument_quoted(std::string_view argument) {
  std::string text;
  lobster::append_argument_quoted(text, argument);
  return text;
}

// Escapes as argument_quoted does, but puts no quotes around the text.
std::string argument_text(std::string_view argument) {
  std::string text;
  lobster::append_argument_text(text, argument);
  return text;
}

// Single quotes are the rule. Double quotes are used only when the text holds a single quote and
// no double one; with both, the single quote is escaped instead.
TEST(PythonTextTest, FieldsQuotedAsReprQuotesThem) {
  EXPECT_EQ(field_quoted("noon"), "'noon'");
  EXPECT_EQ(field_quoted(""), "''");
  EXPECT_EQ(field_quoted("it's"), "\"it's\"");
  EXPECT_EQ(field_quoted("a'b\"c"), "'a\\'b\"c'");
  EXPECT_EQ(field_quoted("\"q\""), "'\"q\"'");
  EXPECT_EQ(field_quoted("a\\b"), "'a\\\\b'");
  EXPECT_EQ(field_quoted("\t\r\n"), "'\\t\\r\\n'");
  // The explicit length keeps the final NUL in the field.
  EXPECT_EQ(field_quoted(std::string_view("\x0b\x1f\x7f\0", 4)), "'\\x0b\\x1f\\x7f\\x00'");
  // Up to 40 characters are shown whole. From 41 on the first 40 are kept, and the dots go inside
  // the closing quote.
  EXPECT_EQ(field_quoted(std::string(40, 'a')), "'" + std::string(40, 'a') + "'");
  EXPECT_EQ(field_quoted(std::string(41, 'a')), "'" + std::string(40, 'a') + "...'");
}

TEST(PythonTextTest, ArgumentsDecodedAsUtf8WithTheirStrayBytesAsSurrogates) {
  EXPECT_EQ(argument_quoted("cents"), "'cents'");
  EXPECT_EQ(argument_quoted("\xc3\xa9"), "'\xc3\xa9'");  // é, printable
  EXPECT_EQ(argument_quoted("\xc2\xa0"), "'\\xa0'");     // the no-break space
  EXPECT_EQ(argument_quoted("\xc2\x85"), "'\\x85'");     // a C1 control
  EXPECT_EQ(argument_quoted("\xe2\x80\xa8"), "'\\u2028'");
  EXPECT_EQ(argument_quoted("\xe9"), "'\\udce9'");  // not UTF-8
  // The literal is split because A is a hex digit and would join the escape before it. The two
  // bytes lack their third, so each is escaped alone and the A survives.
  EXPECT_EQ(argument_quoted("\xe2\x82"
                            "A"),
            "'\\udce2\\udc82A'");                                         // cut short
  EXPECT_EQ(argument_quoted("\xc0\xaf"), "'\\udcc0\\udcaf'");             // overlong
  EXPECT_EQ(argument_quoted("\xed\xa0\x80"), "'\\udced\\udca0\\udc80'");  // a surrogate
  // Split for the same reason, b being a hex digit too. The stray byte is escaped while the valid
  // é after it is kept.
  EXPECT_EQ(argument_text("a\xe9"
                          "b\xc3\xa9"),
            "a\\udce9b\xc3\xa9");
  EXPECT_EQ(argument_text("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
}

}  // namespace
