/*
 * Escapes a token in one pass over at most kShownTokenBytes bytes, so the result stays short
 * however long the token.
 */
#include "input/quoted_token.h"

#include <string_view>

std::string quoted_token(const Token& token) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool shortened = token.length > kShownTokenBytes;
  const std::string_view shown = token.text.substr(0, shortened ? kShownTokenBytes : token.length);
  std::string out = "\"";
  for (const char ch : shown) {
    // Unsigned, so that 0xe9 is not negative and c >> 4 indexes kHex at 14.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7f) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  if (shortened) {
    out += "...\" (";
    // The full length, since text itself is cut past kMaxTokenLength.
    out += std::to_string(token.length);
    out += " bytes)";
  } else {
    out += '"';
  }
  return out;
}
