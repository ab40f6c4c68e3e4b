#include "input/token_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

TEST(TokenReaderTest, TheWindowIsWhatIsBufferedPastThePosition) {
  // Pieces of five bytes, so that the buffer holds "BUY 1" first and each
  // token that reaches its end is carried to its front and read on.
  MemorySource source("BUY 1 2\nSELL 3 4\n", 5);
  TokenReader reader(source);
  Token t;
  ASSERT_EQ(reader.next(t), ReadStatus::kToken);
  EXPECT_EQ(t.text, "BUY");
  const std::string_view first = reader.window();
  EXPECT_EQ(first, " 1");
  EXPECT_EQ(std::string_view(first.data() + first.size(), 2), "x ");
  // Consumed in part: next() reads on from the new position.
  reader.consume_to(first.data() + 1);
  EXPECT_EQ(reader.window(), "1");
  ASSERT_EQ(reader.next(t), ReadStatus::kToken);
  EXPECT_EQ(t.text, "1");
  const std::string_view second = reader.window();
  EXPECT_EQ(second, " 2\nSE");
  EXPECT_EQ(std::string_view(second.data() + second.size(), 2), "x ");
  // Consumed whole: what it held is gone, and the next read starts after it.
  reader.consume_to(second.data() + second.size());
  EXPECT_EQ(reader.window(), "");
  ASSERT_EQ(reader.next(t), ReadStatus::kToken);
  EXPECT_EQ(t.text, "LL");
  EXPECT_EQ(reader.window(), " 3 ");
  reader.unread();
  ASSERT_EQ(reader.next(t), ReadStatus::kToken);
  EXPECT_EQ(t.text, "LL");
  ASSERT_EQ(reader.next(t), ReadStatus::kToken);
  EXPECT_EQ(t.text, "3");
  ASSERT_EQ(reader.next(t), ReadStatus::kToken);
  EXPECT_EQ(t.text, "4");
  EXPECT_EQ(reader.window(), "\n");
  EXPECT_EQ(reader.next(t), ReadStatus::kEnd);
  EXPECT_EQ(reader.window(), "");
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

TEST(TokenReaderTest, TheLastTokenIsFollowedByWhiteSpaceThoughTheInputEndsWithout) {
  // The window's sentinel is no white space, so the reader ends the input
  // with a newline of its own: the last token, read in one piece or
  // carried over from the piece before, is followed by white space as
  // every other, and the window at the end holds only that.
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{64}}) {
    SCOPED_TRACE(piece);
    MemorySource source("BUY 1 23", piece);
    TokenReader reader(source);
    Token t;
    std::string last;
    while (reader.next(t) == ReadStatus::kToken) {
      last = t.text;
      EXPECT_TRUE(is_token_space(t.text.data()[t.text.size()])) << last;
    }
    EXPECT_EQ(last, "23");
    EXPECT_EQ(reader.window(), "");
  }
  MemorySource source("7", 64);
  TokenReader reader(source);
  Token t;
  ASSERT_EQ(reader.next(t), ReadStatus::kToken);
  EXPECT_EQ(t.text, "7");
  EXPECT_EQ(reader.window(), "\n");
}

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

}  // namespace
