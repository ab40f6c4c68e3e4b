#include "report/report.h"

#include <cassert>
#include <cstring>
#include <string_view>

#include "report/decimal.h"

namespace {

char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

char* write_side(char* out, const BestLevel& level, int32_t default_price) {
  [[maybe_unused]] const char* const start = out;
  *out++ = ' ';
  out = put_decimal(out, level.present ? level.total : int64_t{0});
  *out++ = ' ';
  out = put_decimal(out, level.present ? level.price : default_price);
  assert(static_cast<size_t>(out - start) <= kMaxSideBytes);
  return out;
}

void write_trade(LineSink& out, int32_t quantity, int32_t price) {
  char line[kMaxLineBytes];
  char* end = put_text(line, "TRADE ");
  end = put_decimal(end, quantity);
  *end++ = ' ';
  end = put_decimal(end, price);
  *end++ = '\n';
  out.put(std::string_view(line, static_cast<size_t>(end - line)));
}

void write_quote(LineSink& out, const BestLevel& buy, const BestLevel& sell) {
  QuoteWriter().write(out, buy, sell);
}

void QuoteWriter::write(LineSink& out, const BestLevel& buy, const BestLevel& sell) {
  const bool buy_changed = !formatted_ || buy != buy_;
  if (buy_changed || sell != sell_) {
    char* const sides = put_text(line_, "QUOTE");
    char* end;
    if (buy_changed) {
      end = write_side(sides, buy, kEmptyBuyPrice);
      buy_size_ = static_cast<size_t>(end - sides);
      buy_ = buy;
    } else {
      end = sides + buy_size_;
    }
    end = put_text(end, " -");
    end = write_side(end, sell, kEmptySellPrice);
    *end++ = '\n';
    sell_ = sell;
    size_ = static_cast<size_t>(end - line_);
    formatted_ = true;
  }
  out.put(std::string_view(line_, size_));
}
