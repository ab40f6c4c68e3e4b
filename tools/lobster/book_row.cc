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
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t comma = line.find(',', start);
    fields.push_back(strip(line.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (fields.size() == 1 && fields[0].empty()) return LineStatus::kEmpty;
  bool numbers = false;
  for (const std::string_view field : fields) numbers = numbers || is_python_float(field);
  if (header_allowed && !numbers) return LineStatus::kHeader;
  if (fields.size() % 4 != 0) {
    error = std::to_string(fields.size()) +
            " fields, not 4 a level (ask price, ask size, bid price, bid size)";
    return LineStatus::kError;
  }
  row.asks.clear();
  row.bids.clear();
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
      const bool dummy = !price.wide && price.magnitude == kDummyPrice && price.negative == bid;
      if (dummy || size.magnitude == 0) continue;
      const Ticks ticks = price_ticks(price, tick, round, bid);
      if (ticks.status != TicksStatus::kOk) {
        error = "price " + text_of(price) + " is not a positive whole number of ticks of " +
                text_of(tick) +
                (ticks.status == TicksStatus::kNotWhole ? " (--round rounds it)" : "");
        return LineStatus::kError;
      }
      (bid ? row.bids : row.asks).push_back({ticks.ticks, size.magnitude});
    }
  }
  return LineStatus::kRow;
}

}  // namespace lobster
