#include "float_field.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace lobster {

namespace {

enum class FloatKind { kNone, kFinite, kInfinite, kNaN };

struct FloatShape {
  FloatKind kind = FloatKind::kNone;
  bool negative = false;
  bool nonzero = false;  // a digit of the mantissa other than 0
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool equals_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// Digits from `i` with single underscores between them; moves `i` past
// them. Returns how many digits, or -1 for an underscore out of place.
int digit_run(std::string_view text, size_t& i, bool& nonzero) {
  int count = 0;
  while (i < text.size()) {
    if (is_digit(text[i])) {
      nonzero |= text[i] != '0';
      ++count;
      ++i;
    } else if (text[i] == '_' && count > 0 && i + 1 < text.size() && is_digit(text[i + 1])) {
      ++i;
    } else {
      break;
    }
  }
  return count;
}

FloatShape shape_of(std::string_view text) {
  FloatShape shape;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    shape.negative = text[i] == '-';
    ++i;
  }
  const std::string_view rest = text.substr(i);
  if (equals_lower(rest, "inf") || equals_lower(rest, "infinity")) {
    shape.kind = FloatKind::kInfinite;
    return shape;
  }
  if (equals_lower(rest, "nan")) {
    shape.kind = FloatKind::kNaN;
    return shape;
  }
  int digits = digit_run(text, i, shape.nonzero);
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += digit_run(text, i, shape.nonzero);
  }
  if (digits == 0) return FloatShape{};
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool ignored = false;
    if (digit_run(text, i, ignored) == 0) return FloatShape{};
  }
  if (i != text.size()) return FloatShape{};
  shape.kind = FloatKind::kFinite;
  return shape;
}

}  // namespace

bool is_python_float(std::string_view field) {
  return shape_of(field).kind != FloatKind::kNone;
}

bool is_seconds(std::string_view field) {
  // The common time: digits, a point, digits.
  size_t i = 0;
  while (i < field.size() && is_digit(field[i])) ++i;
  if (i > 0 && i < field.size() && field[i] == '.') {
    ++i;
    while (i < field.size() && is_digit(field[i])) ++i;
  }
  if (i > 0 && i == field.size()) return true;
  const FloatShape shape = shape_of(field);
  switch (shape.kind) {
    case FloatKind::kNone:
    case FloatKind::kNaN:
      return false;
    case FloatKind::kInfinite:
      return !shape.negative;
    case FloatKind::kFinite:
      break;
  }
  if (!shape.negative || !shape.nonzero) return true;
  // A negative time is an error unless it is so small that it rounds to
  // -0.0: strtod rounds as float() does. Rare, so a copy is fine.
  std::string copy;
  for (const char c : field) {
    if (c != '_') copy += c;
  }
  return std::strtod(copy.c_str(), nullptr) >= 0.0;
}

}  // namespace lobster
