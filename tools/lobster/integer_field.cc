/*
 * Turns decimal text into an Integer and back. read_row_integer() strips a sign and a ".0",
 * converts short fields in one pass, and sends the rest through all_digits() to
 * integer_of_digits(), where a value beyond 64 bits becomes wide.
 */
#include "integer_field.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lobster {

namespace {

bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

}  // namespace

Integer integer_of_digits(std::string_view digits, bool negative) {
  // "-0" and "-000" both arrive here as "0", so zero never carries a sign.
  Integer value{negative && digits != "0", false, 0, digits};
  // 20 digits may or may not fit in 64 bits; from_chars tells.
  if (digits.size() > 20 ||
      std::from_chars(digits.data(), digits.data() + digits.size(), value.magnitude).ec !=
          std::errc()) {
    value.wide = true;
    value.magnitude = 0;
  }
  return value;
}

bool read_row_integer(std::string_view field, Integer& value) {
  bool negative = false;
  if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
    negative = field.front() == '-';
    field.remove_prefix(1);
  }
  // The size test leaves a bare ".0" whole, so its dot gets it rejected below.
  if (field.size() > 2 && field.ends_with(".0")) field.remove_suffix(2);
  // The common field is a few digits without a leading zero: read at once.
  if (field.size() <= 19 && !field.empty() && field.front() != '0') {
    // Nineteen digits reach at most 9999999999999999999, below 2^64, so the sum cannot overflow.
    uint64_t magnitude = 0;
    for (const char c : field) {
      // A character below '0' wraps to a huge unsigned value, so one comparison rejects both
      // sides.
      const auto digit = static_cast<unsigned>(c - '0');
      if (digit > 9) return false;
      magnitude = magnitude * 10 + digit;
    }
    value = Integer{negative, false, magnitude, field};
    return true;
  }
  // Also rejects an empty field or a lone sign.
  if (!all_digits(field)) return false;
  while (field.size() > 1 && field.front() == '0') field.remove_prefix(1);
  value = integer_of_digits(field, negative);
  return true;
}

std::optional<Integer> parse_row_integer(std::string_view field) {
  Integer value{};
  if (!read_row_integer(field, value)) return std::nullopt;
  return value;
}

void append_integer(std::string& out, const Integer& value) {
  if (value.negative) out += '-';
  if (value.wide) {
    out += value.digits;
    return;
  }
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value.magnitude).ptr;
  out.append(text, end);
}

}  // namespace lobster
