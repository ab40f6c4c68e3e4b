// Numbers: a whole token read as a 32-bit signed integer, by the fast path
// and by its fallback, as the reader's buffer presents a token.
#include "input/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "input/token.h"

namespace {

TEST(NumberTest, WholeTokensInTheSigned32BitRange) {
  const struct {
    const char* token;
    std::optional<int32_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"-0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"-+5", std::nullopt},
      {"++5", std::nullopt},
      {"5abc", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"12.5", std::nullopt},
      {"10.", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // a non-ASCII digit
      {"12345678", 12345678},
      {"-123456789", -123456789},
      {"00000000", 0},
      {"000000000000042", 42},
      {"0000000000000042", 42},
      {"00000002147483647", 2147483647},
      {"1234567\x80", std::nullopt},
      {"12345678:", std::nullopt},
      {"123456789012345/", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string_view token = c.token;
    SCOPED_TRACE('"' + std::string(token) + '"');
    // As in the reader's buffer: white space after the token, then padding.
    const std::string padded = std::string(token) + " " + std::string(16, 'x');
    const char* const first = padded.data();
    const char* const last = first + token.size();
    // The fallback decides every token; the fast path agrees where it
    // decides, and it decides every number of up to 15 digits.
    int32_t value = 0;
    const char* end = read_number_fallback(first, last, value);
    EXPECT_EQ(end != nullptr ? std::optional<int32_t>(value) : std::nullopt, c.value);
    if (end != nullptr) {
      EXPECT_EQ(end, last);
    }
    end = read_number_fast(first, value);
    const size_t digits = token.size() - (token.starts_with('+') || token.starts_with('-'));
    if (c.value && digits <= 15) {
      ASSERT_NE(end, nullptr);
    }
    if (end != nullptr) {
      EXPECT_EQ(end, last);
      EXPECT_EQ(std::optional<int32_t>(value), c.value);
    }
    end = read_number(first, last, value);
    EXPECT_EQ(end != nullptr ? std::optional<int32_t>(value) : std::nullopt, c.value);
  }
}

TEST(NumberTest, NoNumberIsLongerThanTheLongestToken) {
  for (const size_t length : {kMaxTokenLength - 1, kMaxTokenLength, kMaxTokenLength + 1}) {
    SCOPED_TRACE(length);
    std::string token(length, '0');
    token.back() = '7';
    const std::string padded = token + " " + std::string(16, 'x');
    int32_t value = 0;
    const char* const end = read_number(padded.data(), padded.data() + length, value);
    if (length <= kMaxTokenLength) {
      ASSERT_EQ(end, padded.data() + length);
      EXPECT_EQ(value, 7);
    } else {
      EXPECT_EQ(end, nullptr);
    }
  }
}

}  // namespace
