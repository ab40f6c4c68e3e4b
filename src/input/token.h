// Token: what the input is made of, and the rules every reading of it
// shares.
//
// A token is a maximal run of bytes other than the six ASCII white-space
// characters (space, \t, \n, \v, \f, \r); every other byte, NUL and
// non-ASCII included, belongs to a token. A keyword or a number is a whole
// token of at most kMaxTokenLength bytes; a longer token is still read
// whole, but only its first kMaxTokenLength + 1 bytes are kept.
#ifndef MATCHER_INPUT_TOKEN_H_
#define MATCHER_INPUT_TOKEN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr size_t kMaxTokenLength = 4096;

namespace token_internal {
constexpr std::array<bool, 256> make_space_table() {
  std::array<bool, 256> table{};
  for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = true;
  return table;
}
inline constexpr std::array<bool, 256> kSpace = make_space_table();
}  // namespace token_internal

// Whether `c` separates tokens.
inline bool is_token_space(char c) {
  return token_internal::kSpace[static_cast<unsigned char>(c)];
}

// A token as the reader hands it out. `text` is followed in memory by a
// white-space byte and at least eight more readable bytes, so that the
// keyword and number readers may look at whole words past its end.
struct Token {
  // The token, or for a token longer than kMaxTokenLength its first
  // kMaxTokenLength + 1 bytes.
  std::string_view text;
  uint64_t length = 0;

  bool too_long() const { return length > kMaxTokenLength; }
};

#endif  // MATCHER_INPUT_TOKEN_H_
