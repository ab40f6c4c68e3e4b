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
      {"BUY 5", Keyword::kBuy},        {"SELL\n", Keyword::kSell},
      {"CANCEL\t1", Keyword::kCancel}, {"BUYS 5", Keyword::kNone},
      {"SELLS ", Keyword::kNone},      {"CANCELS", Keyword::kNone},
      {"BUY\x01 5", Keyword::kNone},   {"buy 5", Keyword::kNone},
      {"BU Y", Keyword::kNone},        {"CANCE L", Keyword::kNone},
      {"SELL\xff ", Keyword::kNone},   {"BUYSELL ", Keyword::kNone},
      {"SELL\r", Keyword::kSell},      {"SELL 5", Keyword::kSell},
      {"CANCEL 1", Keyword::kCancel},  {"BUY\n5", Keyword::kBuy},
      {"CANCEL\v", Keyword::kCancel},  {"BUY  5", Keyword::kBuy},
      {"CANCEL\xa0 ", Keyword::kNone}, {"CANCEl 1", Keyword::kNone},
      {"SELl 5", Keyword::kNone},      {"BUy 5", Keyword::kNone},
  };
  for (const auto& c : cases) {
    const std::string padded = std::string(c.text) + " " + std::string(16, 'x');
    EXPECT_EQ(keyword_at(padded.data()), c.keyword) << c.text;
    // The one-space test sees the same keyword, or none when other white
    // space follows it.
    const bool one_space =
        c.keyword != Keyword::kNone && padded[keyword_text(c.keyword).size()] == ' ';
    EXPECT_EQ(keyword_space_at(padded.data()), one_space ? c.keyword : Keyword::kNone) << c.text;
  }
}

}  // namespace
