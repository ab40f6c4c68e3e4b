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

// The read-ahead rule, which every reading of a token relies on: a token as
// the reader hands it out is followed in memory by a white-space byte and
// then at least kReadAheadBytes readable bytes, and the reader's window by
// the byte 'x' (neither white space nor a digit), then the same. So a
// reader may load an eight-byte word, or sixteen bytes, at any byte up to
// the white space that ends a token, or up to the window's end, without
// testing bounds. The token reader owns the rule; each reader that relies
// on it says so with a static_assert.
inline constexpr size_t kReadAheadBytes = 16;

namespace token_internal {
constexpr std::array<bool, 256> make_space_table() {
  std::array<bool, 256> table{};
  for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = true;
  return table;
}
inline constexpr std::array<bool, 256> kSpace = make_space_table();
}  // namespace token_internal

// Whether `c` separates tokens.
constexpr bool is_token_space(char c) {
  return token_internal::kSpace[static_cast<unsigned char>(c)];
}

// A token as the reader hands it out, followed in memory as the read-ahead
// rule says.
struct Token {
  // The token, or for a token longer than kMaxTokenLength its first
  // kMaxTokenLength + 1 bytes.
  std::string_view text;
  uint64_t length = 0;
};

#endif  // MATCHER_INPUT_TOKEN_H_
