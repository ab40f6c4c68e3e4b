/*
 * Splits one line at its commas and checks it in a fixed order: ASCII, empty line, header, field
 * count, time, then the five integers. A single pass over the bytes finds both the commas and any
 * byte that is not ASCII; the fields are then cut and stripped as views, without copying. The
 * first check that fails sets the error and ends the reading, so moving a check changes which
 * fault is reported. After an error the row may be partly filled.
 */
#include "row.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "float_field.h"
#include "integer_field.h"
#include "python_text.h"

namespace lobster {

namespace {

// The line's commas, and whether every byte is ASCII, found eight bytes at
// a time.
struct Commas {
  // A sixth comma is kept because it ends the sixth field when a line has too many; entries from
  // `count` on are not set.
  size_t at[6];  // the first six
  size_t count;
  bool ascii;
};

Commas find_commas(std::string_view line) {
  constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;
  constexpr uint64_t kComma = 0x2C2C2C2C2C2C2C2Cu;
  Commas commas;
  commas.count = 0;
  uint64_t high = 0;
  const auto note = [&](size_t at) {
    if (commas.count < 6) commas.at[commas.count] = at;
    ++commas.count;
  };
  size_t i = 0;
  for (; i + 8 <= line.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, line.data() + i, 8);
    high |= word;
    // 0x80 in each byte that is a comma, with no carry between bytes.
    const uint64_t x = word ^ kComma;
    // A comma gives x = 0 in its byte, the sum is 0x7F and the complement leaves 0x80. A '0' gives
    // x = 0x1C, the sum 0x9B has its high bit set and nothing is left. No sum exceeds 0xFE, hence
    // no carry.
    uint64_t found = ~(((x & kLow) + kLow) | x | kLow);
    while (found != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        // The line's first byte is the word's lowest here, so commas are noted from left to right:
        // a mark at bit 15 is byte 1.
        note(i + static_cast<size_t>(std::countr_zero(found)) / 8);
        found &= found - 1;
      } else {
        const auto byte = static_cast<unsigned>(std::countl_zero(found)) / 8;
        note(i + byte);
        found &= ~(uint64_t{0x80} << (56 - 8 * byte));
      }
    }
  }
  for (; i < line.size(); ++i) {
    high |= static_cast<unsigned char>(line[i]);
    if (line[i] == ',') note(i);
  }
  // Each byte's high bit lands in the same byte of `high`, whatever the
  // byte order.
  commas.ascii = (high & 0x8080808080808080u) == 0;
  return commas;
}

std::string_view strip(std::string_view field) {
  while (!field.empty() && is_python_space(field.front())) field.remove_prefix(1);
  while (!field.empty() && is_python_space(field.back())) field.remove_suffix(1);
  return field;
}

constexpr const char* kFieldNames[] = {"type", "order id", "size", "price", "direction"};

bool is_header(const std::string_view (&fields)[6]) {
  return std::none_of(std::begin(fields), std::end(fields), [](std::string_view field) {
    // One empty or numeric field is enough to make the line data, so a damaged first row is
    // reported and not passed over as a header.
    return field.empty() || is_python_float(field);
  });
}

}  // namespace

LineStatus read_row(std::string_view line, bool header_allowed, Row& row, std::string& error) {
  const Commas commas = find_commas(line);
  if (!commas.ascii) {
    error = "a byte that is not ASCII";
    return LineStatus::kError;
  }
  const size_t count = commas.count + 1;
  std::string_view fields[6];
  for (size_t i = 0, start = 0; i < count && i < 6; ++i) {
    const size_t end = i < commas.count ? commas.at[i] : line.size();
    fields[i] = strip(line.substr(start, end - start));
    start = end + 1;
  }
  // A line of commas alone is not empty: it has several fields and goes on to the checks below.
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
  row.time = fields[0];
  // In the order of kFieldNames, which names the field in an error; fields[0] is the time, hence
  // the i + 1 below.
  Integer* const values[] = {&row.type, &row.order_id, &row.size, &row.price, &row.direction};
  for (size_t i = 0; i < 5; ++i) {
    if (!read_row_integer(fields[i + 1], *values[i])) {
      error = kFieldNames[i];
      error += ' ';
      append_field_quoted(error, fields[i + 1]);
      error += " is not an integer";
      return LineStatus::kError;
    }
  }
  return LineStatus::kRow;
}

}  // namespace lobster
