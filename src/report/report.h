// The report: the syntax of the TRADE and QUOTE lines and their writers.
//
// Stateless. Each writer formats one whole line and hands it to the sink in
// one call. Numbers are plain decimal: no padding, no plus sign, a minus sign
// for negative values.
#ifndef MATCHER_REPORT_REPORT_H_
#define MATCHER_REPORT_REPORT_H_

#include <cstdint>

#include "report/best_level.h"
#include "report/line_sink.h"

// What an empty side shows in place of its best level's price; its total
// shows as 0. The sell default is written as is even where real prices reach
// it: only the total of 0 tells an empty side.
inline constexpr int32_t kEmptyBuyPrice = 0;
inline constexpr int32_t kEmptySellPrice = 99999;

// "TRADE <quantity> <price>\n": one fill at the resting level's price.
void write_trade(LineSink& out, int32_t quantity, int32_t price);

// "QUOTE <buy total> <buy price> - <sell total> <sell price>\n".
void write_quote(LineSink& out, const BestLevel& buy, const BestLevel& sell);

// QuoteWriter: write_quote for a caller that writes one QUOTE line per
// message, as the message loop does. Most messages leave both best levels as
// they were, so it keeps the text of the last line and formats again only a
// side whose best level changed. The lines are exactly write_quote's.
class QuoteWriter {
 public:
  void write(LineSink& out, const BestLevel& buy, const BestLevel& sell);

 private:
  static constexpr size_t kSideBytes = 33;

  BestLevel buy_;
  BestLevel sell_;
  bool formatted_ = false;  // whether line_ holds the line for buy_, sell_
  size_t buy_size_ = 0;     // bytes of line_ after "QUOTE" that show buy_
  size_t size_ = 0;
  char line_[5 + kSideBytes + 2 + kSideBytes + 1];
};

// Appends " <total> <price>" for `level`, or " 0 <default_price>" when the
// side is empty, at `out`; returns the end of what it wrote. Writes at most
// 33 bytes.
char* write_side(char* out, const BestLevel& level, int32_t default_price);

#endif  // MATCHER_REPORT_REPORT_H_
