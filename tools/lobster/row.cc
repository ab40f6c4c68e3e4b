#include "row.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "float_field.h"
#include "integer_field.h"
#include "python_text.h"

namespace lobster {

namespace {

bool all_ascii(std::string_view line) {
  const char* p = line.data();
  size_t n = line.size();
  uint64_t bits = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word = 0;
    std::memcpy(&word, p, 8);
    bits |= word;
  }
  for (; n > 0; ++p, --n) bits |= static_cast<unsigned char>(*p);
  // Each byte's high bit lands in the same byte of `bits`, whatever the
  // byte order.
  return (bits & 0x8080808080808080u) == 0;
}

std::string_view strip(std::string_view field) {
  while (!field.empty() && is_python_space(field.front())) field.remove_prefix(1);
  while (!field.empty() && is_python_space(field.back())) field.remove_suffix(1);
  return field;
}

constexpr const char* kFieldNames[] = {"type", "order id", "size", "price", "direction"};

bool is_header(const std::string_view (&fields)[6]) {
  return std::none_of(std::begin(fields), std::end(fields), [](std::string_view field) {
    return field.empty() || is_python_float(field);
  });
}

}  // namespace

LineStatus read_row(std::string_view line, bool header_allowed, Row& row, std::string& error) {
  if (!all_ascii(line)) {
    error = "a byte that is not ASCII";
    return LineStatus::kError;
  }
  std::string_view fields[6];
  size_t count = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    const size_t end = comma == std::string_view::npos ? line.size() : comma;
    if (count < 6) fields[count] = strip(line.substr(start, end - start));
    ++count;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (count == 1 && fields[0].empty()) return LineStatus::kEmpty;
  if (header_allowed && count == 6 && is_header(fields)) return LineStatus::kHeader;
  if (count != 6) {
    error = std::to_string(count) + " fields, not 6 (time, type, order id, size, price, direction)";
    return LineStatus::kError;
  }
  if (!is_seconds(fields[0])) {
    error = "time ";
    append_field_quoted(error, fields[0]);
    error += " is not a number of seconds";
    return LineStatus::kError;
  }
  Integer* const values[] = {&row.type, &row.order_id, &row.size, &row.price, &row.direction};
  for (size_t i = 0; i < 5; ++i) {
    const std::optional<Integer> value = parse_row_integer(fields[i + 1]);
    if (!value) {
      error = kFieldNames[i];
      error += ' ';
      append_field_quoted(error, fields[i + 1]);
      error += " is not an integer";
      return LineStatus::kError;
    }
    *values[i] = *value;
  }
  return LineStatus::kRow;
}

}  // namespace lobster
