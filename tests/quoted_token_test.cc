// A token as a diagnostic shows it: escaped, and shortened when long.
#include "diagnostic/quoted_token.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "input/token.h"

namespace {

// Compares quoted_token's exact output for plain, escaped and overlong tokens, built from a text
// and a length.
TEST(QuotedTokenTest, EscapesAndShortens) {
  const auto quoted = [](std::string_view text, uint64_t length = 0) {
    return quoted_token(Token{text, length != 0 ? length : text.size()});
  };
  EXPECT_EQ(quoted("abc"), "\"abc\"");
  EXPECT_EQ(quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // The explicit size 7 keeps the bytes from the NUL on, which a plain literal would lose.
  EXPECT_EQ(quoted(std::string_view("\x1b[2J\0\x7f\xff", 7)), "\"\\x1b[2J\\x00\\x7f\\xff\"");
  const std::string long_text(kMaxTokenLength + 1, 'A');
  // The count printed is the token's stated length, 1 << 30, not the size of the text it holds.
  EXPECT_EQ(quoted(long_text, 1u << 30),
            std::string("\"") + std::string(kShownTokenBytes, 'A') + "...\" (1073741824 bytes)");
  // A text of exactly kShownTokenBytes still appears whole, without dots or a count.
  EXPECT_EQ(quoted(std::string(kShownTokenBytes, 'b')),
            std::string("\"") + std::string(kShownTokenBytes, 'b') + "\"");
}

}  // namespace
