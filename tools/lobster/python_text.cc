/*
 * Escapes text byte by byte into the caller's string, in two quoted forms and one unquoted. The
 * quoted forms pick the quote character first, because it decides which quotes inside need a
 * backslash, and share one routine for ASCII characters. The two forms for arguments also decode
 * UTF-8: a whole character is handled as a unit, while a byte that belongs to none is escaped
 * alone and the scan resumes at the very next byte.
 */
#include "python_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lobster {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_hex_escape(std::string& out, std::string_view prefix, uint32_t value, int digits) {
  out += prefix;
  // The highest hex digit comes first: value 0x1f with 2 digits takes shift 4 for '1', then shift
  // 0 for 'f'.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

char quote_for(std::string_view text) {
  return text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos
             ? '"'
             : '\'';
}

// One ASCII character as repr() writes it between `quote`s.
void append_ascii_quoted(std::string& out, char c, char quote) {
  switch (c) {
    case '\\':
      out += "\\\\";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      break;
  }
  // Given the choice in quote_for(), this happens just when the text holds both kinds of quote:
  // the single ones are escaped and the double ones stay plain.
  if (c == quote) {
    out += '\\';
    out += c;
  } else if (c < ' ' || c == 0x7F) {
    append_hex_escape(out, "\\x", static_cast<unsigned char>(c), 2);
  } else {
    out += c;
  }
}

bool continuation(std::string_view text, size_t i) {
  return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
}

// The length of the UTF-8 character at `i` as Python's strict decoder takes
// it (no overlong forms, no surrogates, nothing past U+10FFFF), 0 for a
// byte that begins none, and its code point.
size_t utf8_character(std::string_view text, size_t i, uint32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrower range of the second byte is what shuts out overlong forms (after E0 and F0),
    // surrogates (after ED) and code points past U+10FFFF (after F4).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Comes before any look at the later bytes, so a character cut off by the end of the text is
  // refused without reading past it.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (!continuation(text, i + k)) return 0;
  }
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. C3 A9 gives
  // 3, then 3 << 6 | 0x29 = 0xE9.
  code = lead & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
  return length;
}

}  // namespace

void append_field_quoted(std::string& out, std::string_view field) {
  // The cut comes before the choice of quote, so a quote character past the 40th character has no
  // say in it.
  std::string shown(field.substr(0, 40));
  if (field.size() > 40) shown += "...";
  const char quote = quote_for(shown);
  out += quote;
  for (const char c : shown) append_ascii_quoted(out, c, quote);
  out += quote;
}

void append_argument_quoted(std::string& out, std::string_view argument) {
  const char quote = quote_for(argument);
  out += quote;
  for (size_t i = 0; i < argument.size();) {
    const auto c = static_cast<unsigned char>(argument[i]);
    if (c < 0x80) {
      append_ascii_quoted(out, argument[i], quote);
      ++i;
      continue;
    }
    uint32_t code = 0;
    const size_t length = utf8_character(argument, i, code);
    if (length == 0) {
      append_hex_escape(out, "\\udc", c, 2);
      ++i;
    } else if (code <= 0xA0 || code == 0xAD) {
      append_hex_escape(out, "\\x", code, 2);
      i += length;
    } else if (code == 0x2028 || code == 0x2029) {
      append_hex_escape(out, "\\u", code, 4);
      i += length;
    } else {
      out += argument.substr(i, length);
      i += length;
    }
  }
  out += quote;
}

// Control characters, quotes and backslashes pass through unescaped, unlike in the quoted form.
void append_argument_text(std::string& out, std::string_view argument) {
  for (size_t i = 0; i < argument.size();) {
    const auto c = static_cast<unsigned char>(argument[i]);
    uint32_t code = 0;
    const size_t length = c < 0x80 ? 1 : utf8_character(argument, i, code);
    if (length == 0) {
      append_hex_escape(out, "\\udc", c, 2);
      ++i;
    } else {
      out += argument.substr(i, length);
      i += length;
    }
  }
}

}  // namespace lobster
