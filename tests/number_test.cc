// Numbers: a whole token read as a 32-bit signed integer, by the fast path
// and by its fallback, as the reader's buffer presents a token.
#include "input/number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "input/token.h"

namespace {

// Every form of the fast path, which must agree byte for byte: the one for
// any field, the one that tests a short field's four bytes first and the
// one that converts a long field's digits as a word, each expecting a space
// or a newline after the digits.
struct FastPath {
  const char* name;
  const char* (*read)(const char*, int32_t&);
};
constexpr FastPath kFastPaths[] = {
    {"any", [](const char* p, int32_t& v) { return read_number_fast<NumberHint::kAny>(p, v); }},
    {"short", [](const char* p, int32_t& v) { return read_number_fast<NumberHint::kShort>(p, v); }},
    {"any, newline",
     [](const char* p, int32_t& v) { return read_number_fast<NumberHint::kAny, '\n'>(p, v); }},
    {"short, newline",
     [](const char* p, int32_t& v) { return read_number_fast<NumberHint::kShort, '\n'>(p, v); }},
    {"long", [](const char* p, int32_t& v) { return read_number_fast<NumberHint::kLong>(p, v); }},
    {"long, newline",
     [](const char* p, int32_t& v) { return read_number_fast<NumberHint::kLong, '\n'>(p, v); }},
};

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
      // A plus sign takes the range of the digits after it, not the
      // negative side's.
      {"+2147483647", 2147483647},
      {"+2147483648", std::nullopt},
      {"+00000002147483648", std::nullopt},
      {"+4294967295", std::nullopt},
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
      // Nines at every length of the short and the long conversion, which
      // carry the most from each pair and four into the next.
      {"9", 9},
      {"99", 99},
      {"9999", 9999},
      {"99999", 99999},
      {"9999999", 9999999},
      {"99999999", 99999999},
      {"999999999", 999999999},
      {"-99999", -99999},
      {"12345678", 12345678},
      {"-123456789", -123456789},
      {"00000000", 0},
      {"000000000000042", 42},
      {"0000000000000042", 42},
      {"00000002147483647", 2147483647},
      // Fifteen digits, the most the fast path decides, at each end of the
      // range: its range test, and the seven digits after the first eight,
      // too many for the four-byte conversion.
      {"000002147483647", 2147483647},
      {"000002147483648", std::nullopt},
      {"+000002147483648", std::nullopt},
      {"-000002147483648", INT32_MIN},
      {"-000002147483649", std::nullopt},
      {"-000000000000001", -1},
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
    const size_t digits = token.size() - (token.starts_with('+') || token.starts_with('-'));
    for (const FastPath fast : kFastPaths) {
      SCOPED_TRACE(fast.name);
      value = 0;
      end = fast.read(first, value);
      if (c.value && digits <= 15) {
        ASSERT_NE(end, nullptr);
      }
      if (end != nullptr) {
        EXPECT_EQ(end, last);
        EXPECT_EQ(std::optional<int32_t>(value), c.value);
      }
    }
    end = read_number(first, last, value);
    EXPECT_EQ(end != nullptr ? std::optional<int32_t>(value) : std::nullopt, c.value);
  }
}

// What a token of at most a few dozen bytes reads as, byte by byte.
std::optional<int32_t> number_of(std::string_view token) {
  const bool negative = token.starts_with('-');
  if (negative || token.starts_with('+')) token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<int64_t>(value * 10 + (c - '0'), int64_t{1} << 40);
  }
  value = negative ? -value : value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

TEST(NumberTest, EveryByteAfterEveryRunOfDigits) {
  // Each of the 256 bytes after 0 to 16 digits, with or without a sign,
  // then white space: the eight-at-a-time digit test must stop exactly at
  // the first byte that is no digit, whatever borrows or carries the bytes
  // around it make. The digits vary so that each position of a word holds
  // both 0 and 9.
  const std::string all_digits = "9081726354453627";
  for (const std::string sign : {"", "-"}) {
    for (size_t digits = 0; digits <= all_digits.size(); ++digits) {
      for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        std::string token = sign + all_digits.substr(0, digits);
        if (!is_token_space(c)) token += c;
        if (token.empty()) continue;
        SCOPED_TRACE(sign + std::to_string(digits) + " digits, then byte " + std::to_string(byte));
        const std::optional<int32_t> expected = number_of(token);
        // A white-space byte ends the token where it stands.
        const std::string padded = token + (is_token_space(c) ? c : ' ') + std::string(16, 'x');
        const char* const first = padded.data();
        const char* const last = first + token.size();
        int32_t value = -1;
        const char* end = nullptr;
        for (const FastPath fast : kFastPaths) {
          SCOPED_TRACE(fast.name);
          value = -1;
          end = fast.read(first, value);
          if (end != nullptr) {
            EXPECT_EQ(end, last);
            EXPECT_EQ(std::optional<int32_t>(value), expected);
          } else {
            EXPECT_TRUE(!expected || token.size() - sign.size() >= 16);
          }
        }
        value = -1;
        end = read_number(first, last, value);
        EXPECT_EQ(end != nullptr ? std::optional<int32_t>(value) : std::nullopt, expected);
      }
    }
  }
}

TEST(NumberTest, TheFastPathAtWhiteSpaceSeesNoNumber) {
  for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
    std::string padded(1, c);
    padded += "12 ";
    padded.append(16, 'x');
    for (const FastPath fast : kFastPaths) {
      int32_t value = -1;
      EXPECT_EQ(fast.read(padded.data(), value), nullptr) << fast.name << static_cast<int>(c);
    }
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

// Every form of the pair reader, one per mask, each expecting the
// message's usual ends: a space after the first field, a newline after the
// second.
struct PairPath {
  const char* name;
  const char* (*read)(const char*, int32_t&, int32_t&);
};
constexpr PairPath kPairPaths[] = {
    {"bytewise",
     [](const char* p, int32_t& a, int32_t& b) {
       return read_number_pair_fast<' ', '\n', non_digit_mask_bytewise>(p, a, b);
     }},
#ifdef MATCHER_SSE2_DIGIT_MASK
    {"sse2",
     [](const char* p, int32_t& a, int32_t& b) {
       return read_number_pair_fast<' ', '\n', non_digit_mask_sse2>(p, a, b);
     }},
#endif
};

TEST(NumberTest, APairAgreesWithTheFieldByFieldReading) {
  // Two fields and the bytes between and after them: where the pair reader
  // decides, the field-by-field fast path decides the same; and it decides
  // every first field of one to four digits followed by a space, whatever
  // second field the fast path decides.
  const std::string firsts[] = {"", "7", "42", "999", "9999", "10000", "0000", "-5", "+5", "1a"};
  const std::string seconds[] = {"",
                                 "0",
                                 "5",
                                 "12",
                                 "9999",
                                 "10000",
                                 "9999999",
                                 "99999999",
                                 "123456789",
                                 "2147483647",
                                 "2147483648",
                                 "-1",
                                 "-2147483648",
                                 "-2147483649",
                                 "+17",
                                 "+-17",
                                 "000000000000042",
                                 "0000000000000042",
                                 "1.5",
                                 "12x"};
  const char between[] = {' ', '\t', '\n', 'x', '0', '\0'};
  const char after[] = {'\n', ' ', '\r', 'x', '9', '\x80'};
  for (const std::string& first : firsts) {
    for (const char gap : between) {
      for (const std::string& second : seconds) {
        for (const char end : after) {
          std::string text = first;
          text += gap;
          text += second;
          text += end;
          SCOPED_TRACE('"' + text + '"');
          // Sixteen bytes are read from the first field's start: the
          // padding after the text is what the reader's buffer has there.
          text += " " + std::string(16, 'x');
          const char* const p = text.data();
          int32_t chain_first = -1;
          int32_t chain_second = -1;
          const char* chain = read_number_fast<NumberHint::kShort, ' '>(p, chain_first);
          if (chain != nullptr) {
            chain = read_number_fast<NumberHint::kAny, '\n'>(chain + 1, chain_second);
          }
          const bool short_first = !first.empty() && first.size() <= 4 &&
                                   first.find_first_not_of("0123456789") == std::string::npos;
          const bool decides = chain != nullptr && short_first && gap == ' ';
          for (const PairPath pair : kPairPaths) {
            SCOPED_TRACE(pair.name);
            int32_t a = -1;
            int32_t b = -1;
            const char* const read = pair.read(p, a, b);
            EXPECT_EQ(read != nullptr, decides);
            if (read != nullptr && chain != nullptr) {
              EXPECT_EQ(read, chain);
              EXPECT_EQ(a, chain_first);
              EXPECT_EQ(b, chain_second);
            }
          }
        }
      }
    }
  }
}

}  // namespace
