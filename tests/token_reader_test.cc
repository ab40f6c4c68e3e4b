#include "token_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "keyword.h"
#include "number.h"
#include "quoted_token.h"

namespace {

struct Read {
  std::vector<std::string> tokens;
  std::vector<uint64_t> lengths;
  ReadStatus last;
};

Read read_all(ByteSource& source) {
  TokenReader reader(source);
  Read r;
  Token t;
  while ((r.last = reader.next(t)) == ReadStatus::kToken) {
    r.tokens.emplace_back(t.text);
    r.lengths.push_back(t.length);
  }
  return r;
}

Read read_all(const std::string& input, size_t piece) {
  MemorySource source(input, piece);
  return read_all(source);
}

TEST(TokenReaderTest, EverySeparatorAndEveryPieceSize) {
  const std::string input =
      std::string(" BUY\t10\n\v\f\r-5 ") + std::string("a\0b", 3) + " \xc3\xa9\x1b[0m CANCEL\r\n7";
  const std::vector<std::string> want = {
      "BUY", "10", "-5", std::string("a\0b", 3), "\xc3\xa9\x1b[0m", "CANCEL", "7"};
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64} << 10}) {
    SCOPED_TRACE(piece);
    const Read r = read_all(input, piece);
    EXPECT_EQ(r.tokens, want);
    EXPECT_EQ(r.last, ReadStatus::kEnd);
  }
}

TEST(TokenReaderTest, TokensAcrossBlockBoundaries) {
  // Tokens of every length around the block size land on the seams of the
  // 64 KiB reads.
  std::string input;
  std::vector<std::string> want;
  for (int i = 0; input.size() < 3 * TokenReader::kBlockSize; ++i) {
    want.push_back(std::string(static_cast<size_t>(1 + i % 97), static_cast<char>('a' + i % 26)));
    input += want.back();
    input += i % 3 == 0 ? "\n" : " \t";
  }
  const Read r = read_all(input, TokenReader::kBlockSize);
  EXPECT_EQ(r.tokens, want);
}

TEST(TokenReaderTest, EmptyAndBlankInputEnd) {
  for (const char* input : {"", " ", "\n\n\t\r\v\f"}) {
    EXPECT_TRUE(read_all(input, 1).tokens.empty());
    EXPECT_EQ(read_all(input, 1).last, ReadStatus::kEnd);
  }
}

TEST(TokenReaderTest, LongTokensAreReadWholeAndKeepOnlyTheirStart) {
  for (size_t length : {kMaxTokenLength, kMaxTokenLength + 1, size_t{5} << 20}) {
    SCOPED_TRACE(length);
    std::string big(length, 'A');
    big[0] = 'Z';
    std::string input = "x ";
    input += big;
    input += " y";
    for (size_t piece : {size_t{1000}, size_t{64} << 10}) {
      const Read r = read_all(input, piece);
      ASSERT_EQ(r.tokens.size(), 3u);
      EXPECT_EQ(r.tokens[0], "x");
      EXPECT_EQ(r.lengths[1], length);
      EXPECT_EQ(r.tokens[1].size(), std::min(length, kMaxTokenLength + 1));
      EXPECT_EQ(r.tokens[1], big.substr(0, kMaxTokenLength + 1));
      EXPECT_EQ(r.tokens[2], "y");
    }
  }
}

TEST(TokenReaderTest, LongTokenAtTheEndOfInput) {
  const Read r = read_all(std::string(100000, 'q'), 4000);
  ASSERT_EQ(r.lengths.size(), 1u);
  EXPECT_EQ(r.lengths[0], 100000u);
}

TEST(TokenReaderTest, UnreadReturnsTheSameTokenAgain) {
  MemorySource source("SELL 5 7", 2);
  TokenReader reader(source);
  Token t;
  ASSERT_EQ(reader.next(t), ReadStatus::kToken);
  reader.unread();
  ASSERT_EQ(reader.next(t), ReadStatus::kToken);
  EXPECT_EQ(t.text, "SELL");
  ASSERT_EQ(reader.next(t), ReadStatus::kToken);
  EXPECT_EQ(t.text, "5");
}

class FailingSource final : public ByteSource {
 public:
  ReadResult read(char* buffer, size_t capacity) override {
    if (calls_++ == 0) {
      const std::string_view data = "12 BU";
      std::copy(data.begin(), data.end(), buffer);
      return ReadResult{std::min(capacity, data.size()), 0};
    }
    return ReadResult{0, EIO};
  }

 private:
  int calls_ = 0;
};

TEST(TokenReaderTest, AReadErrorIsNotTheEndOfInput) {
  FailingSource source;
  TokenReader reader(source);
  Token t;
  ASSERT_EQ(reader.next(t), ReadStatus::kToken);
  EXPECT_EQ(t.text, "12");
  EXPECT_EQ(reader.next(t), ReadStatus::kError);
  EXPECT_EQ(reader.error(), EIO);
  EXPECT_EQ(reader.next(t), ReadStatus::kError);
}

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
      {"", std::nullopt},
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
      {" 5", std::nullopt},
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
    if (token.empty() || is_token_space(token[0])) continue;  // no token at all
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

TEST(KeywordTest, OnlyWholeTokensAreKeywords) {
  const struct {
    const char* text;  // a token and what follows it
    Keyword keyword;
  } cases[] = {
      {"BUY 5", Keyword::kBuy},      {"SELL\n", Keyword::kSell},    {"CANCEL\t1", Keyword::kCancel},
      {"BUYS 5", Keyword::kNone},    {"SELLS ", Keyword::kNone},    {"CANCELS", Keyword::kNone},
      {"BUY\x01 5", Keyword::kNone}, {"buy 5", Keyword::kNone},     {"BU Y", Keyword::kNone},
      {"CANCE L", Keyword::kNone},   {"SELL\xff ", Keyword::kNone}, {"BUYSELL ", Keyword::kNone},
      {"SELL\r", Keyword::kSell},
  };
  for (const auto& c : cases) {
    const std::string padded = std::string(c.text) + " " + std::string(16, 'x');
    EXPECT_EQ(keyword_at(padded.data()), c.keyword) << c.text;
  }
}

TEST(QuotedTokenTest, EscapesAndShortens) {
  const auto quoted = [](std::string_view text, uint64_t length = 0) {
    return quoted_token(Token{text, length != 0 ? length : text.size()});
  };
  EXPECT_EQ(quoted("abc"), "\"abc\"");
  EXPECT_EQ(quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quoted(std::string_view("\x1b[2J\0\x7f\xff", 7)), "\"\\x1b[2J\\x00\\x7f\\xff\"");
  const std::string long_text(kMaxTokenLength + 1, 'A');
  EXPECT_EQ(quoted(long_text, 1u << 30),
            std::string("\"") + std::string(kShownTokenBytes, 'A') + "...\" (1073741824 bytes)");
  EXPECT_EQ(quoted(std::string(kShownTokenBytes, 'b')),
            std::string("\"") + std::string(kShownTokenBytes, 'b') + "\"");
}

}  // namespace
