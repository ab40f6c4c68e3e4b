#include "number.h"

#include <charconv>

std::optional<int32_t> parse_number(std::string_view token) {
  const char* first = token.data();
  const char* last = first + token.size();
  // from_chars takes '-' but not '+'; one '+' is ours to strip, and what
  // follows it must then start with a digit, so "+-5" stays malformed.
  if (first != last && *first == '+') {
    ++first;
    if (first == last || *first == '-') return std::nullopt;
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}
