/*
 * Reads order-book lines in two depths. read_book_row splits a line at its commas and turns it
 * into a BookRow, level by level and side by side within a level; check_book_row only counts
 * commas in one pass over the bytes. In the first, blank is tested before header and header before
 * the field count, so the order decides the status. After kError the row may be half filled and
 * must not be used.
 */
#include "book_row.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "float_field.h"
#include "integer_field.h"
#include "price_ticks.h"
#include "row.h"

namespace lobster {

namespace {

constexpr uint64_t kDummyPrice = 9999999999;

// The result is a view into the same line, nothing is copied.
std::string_view strip(std::string_view field) {
  while (!field.empty() && is_python_space(field.front())) field.remove_prefix(1);
  while (!field.empty() && is_python_space(field.back())) field.remove_suffix(1);
  return field;
}

std::string text_of(const Integer& value) {
  std::string text;
  append_integer(text, value);
  return text;
}

}  // namespace

LineStatus read_book_row(std::string_view line, bool header_allowed, const Integer& tick,
                         bool round, BookRow& row, std::string& error) {
  // The UTF-8 byte order mark, dropped so that it does not become part of the first field.
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t comma = line.find(',', start);
    // For the last field `comma` is npos, and substr cuts the too great length at the end of the
    // line.
    fields.push_back(strip(line.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (fields.size() == 1 && fields[0].empty()) return LineStatus::kEmpty;
  // A single number anywhere makes the line a row, to be read or refused as one.
  bool numbers = false;
  for (const std::string_view field : fields) numbers = numbers || is_python_float(field);
  if (header_allowed && !numbers) return LineStatus::kHeader;
  if (fields.size() % 4 != 0) {
    error = std::to_string(fields.size()) +
            " fields, not 4 a level (ask price, ask size, bid price, bid size)";
    return LineStatus::kError;
  }
  // Cleared so that a caller can use one row again for line after line.
  row.asks.clear();
  row.bids.clear();
  row.levels = fields.size() / 4;
  // Counts levels before any are merged: two that round to one tick count as two, or a full side
  // would look short of `levels`.
  size_t present[2] = {0, 0};
  for (size_t i = 0; i < fields.size(); i += 4) {
    for (size_t side = 0; side < 2; ++side) {
      const bool bid = side == 1;
      Integer price{};
      Integer size{};
      const std::string_view price_text = fields[i + 2 * side];
      const std::string_view size_text = fields[i + 2 * side + 1];
      if (!read_row_integer(price_text, price)) {
        error = "price '" + std::string(price_text) + "' is not an integer";
        return LineStatus::kError;
      }
      if (!read_row_integer(size_text, size) || size.negative || size.wide) {
        error = "size '" + std::string(size_text) + "' is not a whole number of shares";
        return LineStatus::kError;
      }
      // The sign must fit the side: 9999999999 is a dummy among asks only, its negative among bids
      // only. Skipped before price_ticks, as a dummy need not be a whole number of ticks.
      const bool dummy = !price.wide && price.magnitude == kDummyPrice && price.negative == bid;
      if (dummy || size.magnitude == 0) continue;
      const Ticks ticks = price_ticks(price, tick, round, bid);
      if (ticks.status != TicksStatus::kOk) {
        error = "price " + text_of(price) + " is not a positive whole number of ticks of " +
                text_of(tick) +
                (ticks.status == TicksStatus::kNotWhole ? " (--round rounds it)" : "");
        return LineStatus::kError;
      }
      ++present[side];
      std::vector<BookLevel>& levels = bid ? row.bids : row.asks;
      // Compared in ticks, after rounding, so equal neighbours pass and are merged below.
      if (!levels.empty() &&
          (bid ? ticks.ticks > levels.back().ticks : ticks.ticks < levels.back().ticks)) {
        error = std::string(bid ? "bid" : "ask") + " price " + text_of(price) +
                " is better than the level before it: levels go best first";
        return LineStatus::kError;
      }
      // Looking at the last level is enough, because the order was just checked. Sizes 100 and 50
      // at one tick become 150.
      if (!levels.empty() && levels.back().ticks == ticks.ticks) {
        // Asked by subtraction, since the sum itself would wrap.
        if (levels.back().size > UINT64_MAX - size.magnitude) {
          error = "sizes at price " + text_of(price) + " add up to more than 64 bits";
          return LineStatus::kError;
        }
        levels.back().size += size.magnitude;
      } else {
        levels.push_back({ticks.ticks, size.magnitude});
      }
    }
  }
  row.asks_full = present[0] == row.levels;
  row.bids_full = present[1] == row.levels;
  return LineStatus::kRow;
}

LineStatus check_book_row(std::string_view line, size_t fields, std::string& error) {
  size_t commas = 0;
  bool blank = true;
  for (const char c : line) {
    if ((static_cast<unsigned char>(c) & 0x80) != 0) {
      error = "a byte that is not ASCII";
      return LineStatus::kError;
    }
    commas += c == ',' ? 1 : 0;
    blank = blank && is_python_space(c);
  }
  if (blank) return LineStatus::kEmpty;
  // One field more than commas: ten levels have 39 commas and 40 fields.
  if (commas + 1 != fields) {
    error = std::to_string(commas + 1) + " fields, where the first row has " +
            std::to_string(fields) + " (" + std::to_string(fields / 4) +
            (fields == 4 ? " level" : " levels") + ")";
    return LineStatus::kError;
  }
  return LineStatus::kRow;
}

}  // namespace lobster
