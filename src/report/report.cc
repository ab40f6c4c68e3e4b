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

TradeWriter::TradeWriter(QuoteWriter* quotes) : quotes_(quotes) {
  std::memcpy(price_room_ + kPriceLead, " 0\n", 3);
  if (quotes_ != nullptr) {
    quotes_->trades_ = this;
    quotes_->trade_key_ = &price_key_;
  }
}

TradeWriter::~TradeWriter() {
  if (quotes_ != nullptr && quotes_->trades_ == this) {
    quotes_->trades_ = nullptr;
    quotes_->trade_key_ = &QuoteWriter::kNoTradeKey;
  }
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
  char* start;
  if (*trade_key_ == TradeWriter::key_of(price)) {
    // " <price>", the fill's text before its newline, ends at the middle:
    // copied as the whole words that end there, whose bytes before it
    // are overwritten by the total or lie before the line.
    static_assert(kMiddle >= TradeWriter::kPriceLead && TradeWriter::kPriceLead >= 16);
    // trades_ is set whenever trade_key_ can equal a price's key: while it
    // is null, trade_key_ points at kNoTradeKey, which no price has.
    const size_t size = trades_->price_size() - 1;  // NOLINT(clang-analyzer-core.CallAndMessage)
    std::memcpy(line_ + kMiddle - 16, trades_->price_text() + size - 16, 16);
    start = line_ + kMiddle - size;
  } else {
    start = put_decimal_before(line_ + kMiddle, price);
    *--start = ' ';
  }
  buy_price_at_ = static_cast<uint32_t>(start - line_);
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
  if (*trade_key_ == TradeWriter::key_of(price)) {
    // As in set_buy(), trades_ is set on this branch.
    // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage)
    std::memcpy(sell_price_text_, trades_->price_text(), kPriceTextBytes);
    sell_price_size_ = trades_->price_size();
  } else {
    sell_price_size_ = put_price_text(sell_price_text_, price);
  }
  set_sell_total(total);
}

void QuoteWriter::set_sell_total(int64_t total) {
  sell_total_ = total;
  char* end = put_decimal(line_ + kSellTotal, total);
  std::memcpy(end, sell_price_text_, kPriceTextBytes);
  end_ = static_cast<uint32_t>(end - line_) + sell_price_size_;
  size_ = static_cast<size_t>(line_ + end_ - begin_);
}

size_t QuoteWriter::copy_price_text(int32_t price, char* text) const {
  if (price == sell_price_) {
    std::memcpy(text, sell_price_text_, kPriceTextBytes);
    return sell_price_size_;
  }
  if (price == buy_price_) {
    // " <price>" ends at the middle; the slack copied with it is the middle's
    // own text, which the newline then overwrites.
    static_assert(kMiddle - 2 + kPriceTextBytes <= sizeof line_);
    std::memcpy(text, line_ + buy_price_at_, kPriceTextBytes);
    const size_t size = kMiddle - buy_price_at_;
    text[size] = '\n';
    return size + 1;
  }
  return 0;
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
