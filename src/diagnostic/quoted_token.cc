/*
 * Writes a token as quoted, escaped text into a caller's buffer, or as a string by way of a local
 * one.
 */
#include "diagnostic/quoted_token.h"

#include <algorithm>
#include <charconv>
#include <string_view>

char* put_quoted_token(char* out, const Token& token) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool shortened = token.length > kShownTokenBytes;
  const std::string_view shown = token.text.substr(0, shortened ? kShownTokenBytes : token.length);
  *out++ = '"';
  for (const char ch : shown) {
    // Unsigned, so that a byte of 0x80 or more gives an index within kHex: 0xe9 becomes \xe9.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      *out++ = '\\';
      *out++ = ch;
    } else if (c >= 0x20 && c < 0x7f) {
      *out++ = ch;
    } else {
      *out++ = '\\';
      *out++ = 'x';
      *out++ = kHex[c >> 4];
      *out++ = kHex[c & 0xf];
    }
  }
  if (!shortened) {
    *out++ = '"';
    return out;
  }
  // The dots stand inside the closing quote, and the count is the full length: 5000 bytes end in
  // ..." (5000 bytes).
  constexpr std::string_view kCut = "...\" (";
  constexpr std::string_view kBytes = " bytes)";
  out = std::copy(kCut.begin(), kCut.end(), out);
  out = std::to_chars(out, out + 20, token.length).ptr;
  return std::copy(kBytes.begin(), kBytes.end(), out);
}

std::string quoted_token(const Token& token) {
  char text[kMaxQuotedTokenBytes];
  return std::string(text, put_quoted_token(text, token));
}
