// Keywords: BUY, SELL and CANCEL as whole tokens, case-sensitively.
#include "input/keyword.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

}  // namespace
