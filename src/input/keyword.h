// The keywords of the input, BUY, SELL and CANCEL: whole tokens, compared
// exactly and case-sensitively, so "buy", "BUYS" and "BUY\x01" are none.
//
// keyword_at is the one test of whether a token is a keyword, for the
// message loop's one-pass reading of its buffer and for its token-by-token
// reading alike. keyword_space_at is a shortcut that the one pass tries
// first; where it sees no keyword, keyword_at decides.
#ifndef MATCHER_INPUT_KEYWORD_H_
#define MATCHER_INPUT_KEYWORD_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes/le_word.h"
#include "input/token.h"

enum class Keyword { kNone, kBuy, kSell, kCancel };

// "BUY", "SELL", "CANCEL", or "" for kNone.
constexpr std::string_view keyword_text(Keyword keyword) {
  switch (keyword) {
    case Keyword::kBuy:
      return "BUY";
    case Keyword::kSell:
      return "SELL";
    case Keyword::kCancel:
      return "CANCEL";
    case Keyword::kNone:
      break;
  }
  return "";
}

namespace keyword_internal {

// The bytes of `text` (at most eight) as load_le64 would load them.
constexpr uint64_t word_of(std::string_view text) {
  uint64_t word = 0;
  for (size_t i = text.size(); i-- > 0;) word = word << 8 | static_cast<unsigned char>(text[i]);
  return word;
}

// Whether the token at `p`, loaded as `head`, is `kKeyword`: its bytes,
// then white space.
template <Keyword kKeyword>
bool is_keyword(const char* p, uint64_t head) {
  constexpr std::string_view text = keyword_text(kKeyword);
  static_assert(!text.empty() && text.size() < 8);
  constexpr uint64_t mask = ~uint64_t{0} >> (64 - 8 * text.size());
  return (head & mask) == word_of(text) && is_token_space(p[text.size()]);
}

}  // namespace keyword_internal

// The keyword that the token starting at `p` is, or kNone. The token must
// end at white space, and the eight bytes from `p` must be readable: the
// read-ahead rule (token.h) makes both hold for every token the reader
// hands out and for its window.
inline Keyword keyword_at(const char* p) {
  // A token of one byte is followed by white space and six more bytes of
  // the word.
  static_assert(kReadAheadBytes >= sizeof(uint64_t) - 2);
  using keyword_internal::is_keyword;
  const uint64_t head = load_le64(p);
  if (is_keyword<Keyword::kBuy>(p, head)) return Keyword::kBuy;
  if (is_keyword<Keyword::kSell>(p, head)) return Keyword::kSell;
  if (is_keyword<Keyword::kCancel>(p, head)) return Keyword::kCancel;
  return Keyword::kNone;
}

// keyword_at for the keyword followed by one space, as most are: one
// compare of the word at `p` with the keyword's bytes and the space (SELL
// and its space, five bytes, as two compares of an instruction's size).
// kNone for anything else, which may still be a keyword after other white
// space. The eight bytes from `p` must be readable, as for keyword_at.
inline Keyword keyword_space_at(const char* p) {
  static_assert(kReadAheadBytes >= sizeof(uint64_t) - 2);
  using keyword_internal::word_of;
  const uint64_t head = load_le64(p);
  // Compared as 32-bit words, so that the low half of `head` is compared
  // where it stands, not widened first.
  const auto low = static_cast<uint32_t>(head);
  if (low == static_cast<uint32_t>(word_of("BUY "))) return Keyword::kBuy;
  if (low == static_cast<uint32_t>(word_of("SELL")) && p[4] == ' ') return Keyword::kSell;
  // The top byte shifted out rather than masked: no mask to load.
  if (head << 8 == word_of("CANCEL ") << 8) return Keyword::kCancel;
  return Keyword::kNone;
}

#endif  // MATCHER_INPUT_KEYWORD_H_
