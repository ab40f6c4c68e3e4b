#include "report/report.h"

#include <cassert>
#include <cstring>
#include <string_view>

#include "report/decimal.h"

// Every buffer here has the whole room of each number it holds, which
// put_decimal and put_decimal_before may write into past a shorter text.
static_assert(kMaxSideBytes == 1 + kDecimalBytes<int64_t> + 1 + kDecimalBytes<int32_t>);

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

void write_fill(LineSink& out, int32_t quantity, int32_t price, int32_t incoming_id,
                int32_t resting_id) {
  char line[kMaxLineBytes];
  char* end = put_text(line, "TRADE ");
  end = put_decimal(end, quantity);
  *end++ = ' ';
  end = put_decimal(end, price);
  *end++ = ' ';
  end = put_decimal(end, int64_t{incoming_id} + 1);
  *end++ = ' ';
  end = put_decimal(end, int64_t{resting_id} + 1);
  *end++ = '\n';
  out.put(std::string_view(line, static_cast<size_t>(end - line)));
}

TradeWriter::TradeWriter(QuoteWriter* quotes) : quotes_(quotes) {}

void TradeWriter::set_price(int32_t price) {
  price_key_ = key_of(price);
  if (quotes_ == nullptr) {
    price_size_ = put_price_text(price_text_, price);
    return;
  }
  const PriceTexts::Text text = quotes_->price_texts().find(price);
  std::memcpy(price_text_, text.text, kPriceTextBytes);
  price_size_ = text.size;
}

PriceTexts::PriceTexts() {
  for (size_t i = 0; i < kSlots; ++i) fill(slots_[i].bytes, static_cast<int32_t>(i));
}

void PriceTexts::fill(char* slot, int32_t price) {
  std::memcpy(slot + kPriceAt, &price, sizeof price);
  const uint32_t size = put_price_text(slot + kLead, price);
  std::memcpy(slot + kSizeAt, &size, sizeof size);
}

void write_quote(LineSink& out, const BestLevel& buy, const BestLevel& sell) {
  char line[kMaxLineBytes];
  char* end = put_text(line, "QUOTE");
  end = write_side(end, buy, kEmptyBuyPrice);
  end = put_text(end, " -");
  end = write_side(end, sell, kEmptySellPrice);
  *end++ = '\n';
  out.put(std::string_view(line, static_cast<size_t>(end - line)));
}

QuoteWriter::QuoteWriter() {
  static_assert(kMiddle >= 6 + kDecimalBytes<int64_t> + 1 + kDecimalBytes<int32_t>);
  put_text(line_ + kMiddle, " - ");
  // The buy side first, whose start the sell side's size is taken from.
  set_buy(0, kEmptyBuyPrice);
  set_sell(0, kEmptySellPrice);
}

void QuoteWriter::set_buy(int64_t total, int32_t price) {
  buy_price_ = price;
  // " <price>", the text before its newline, ends at the middle: copied as
  // the whole words that end there, whose bytes before it are overwritten
  // by the total or lie before the line.
  static_assert(kMiddle >= 16 && PriceTexts::kLead >= 16 - 2);
  const PriceTexts::Text text = price_texts_.find(price);
  const size_t size = text.size - 1;
  std::memcpy(line_ + kMiddle - 16, text.text + size - 16, 16);
  buy_price_at_ = static_cast<uint32_t>(kMiddle - size);
  set_buy_total(total);
}

void QuoteWriter::set_buy_total(int64_t total) {
  buy_total_ = total;
  char* start = put_decimal_before(line_ + buy_price_at_, total) - 6;
  put_text(start, "QUOTE ");
  begin_ = start;
  size_ = static_cast<size_t>(line_ + end_ - start);
}

// Inline in write(), as the compiler makes the other setters: left out of
// line, the rest of write() and its caller came out costlier per message.
[[gnu::always_inline]] inline void QuoteWriter::set_sell(int64_t total, int32_t price) {
  sell_price_ = price;
  const PriceTexts::Text text = price_texts_.find(price);
  std::memcpy(sell_price_text_, text.text, kPriceTextBytes);
  sell_price_size_ = text.size;
  set_sell_total(total);
}

void QuoteWriter::set_sell_total(int64_t total) {
  sell_total_ = total;
  char* end = put_decimal(line_ + kSellTotal, total);
  std::memcpy(end, sell_price_text_, kPriceTextBytes);
  end_ = static_cast<uint32_t>(end - line_) + sell_price_size_;
  size_ = static_cast<size_t>(line_ + end_ - begin_);
}

void QuoteWriter::write(LineSink& out, const BestLevel& buy, const BestLevel& sell) {
  const int64_t buy_total = buy.present ? buy.total : 0;
  const int32_t buy_price = buy.present ? buy.price : kEmptyBuyPrice;
  const int64_t sell_total = sell.present ? sell.total : 0;
  const int32_t sell_price = sell.present ? sell.price : kEmptySellPrice;
  if (buy_price != buy_price_) {
    set_buy(buy_total, buy_price);
  } else if (buy_total != buy_total_) {
    set_buy_total(buy_total);
  }
  if (sell_price != sell_price_) {
    set_sell(sell_total, sell_price);
  } else if (sell_total != sell_total_) {
    set_sell_total(sell_total);
  }
  out.put(std::string_view(begin_, size_));
}
