// The report: the syntax of the TRADE and QUOTE lines and their writers.
//
// Each writer formats one whole line and hands it to the sink in one call.
// write_trade and write_quote keep no state; QuoteWriter keeps the text of
// the last QUOTE line it wrote. Numbers are plain decimal: no padding, no
// plus sign, a minus sign for negative values.
#ifndef MATCHER_REPORT_REPORT_H_
#define MATCHER_REPORT_REPORT_H_

#include <cstddef>
#include <cstdint>

#include "io/line_sink.h"
#include "report/best_level.h"

// The most bytes of one side of a QUOTE line, " <total> <price>": a 64-bit
// total and a 32-bit price at their longest.
inline constexpr size_t kMaxSideBytes = 1 + 20 + 1 + 11;
// Room for any report line. The longest is a QUOTE line: "QUOTE", two
// sides, " -" and the newline.
inline constexpr size_t kMaxLineBytes = 5 + kMaxSideBytes + 2 + kMaxSideBytes + 1;
static_assert(kMaxLineBytes >= 6 + 11 + 1 + 11 + 1, "a TRADE line fits as well");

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
  BestLevel buy_;
  BestLevel sell_;
  bool formatted_ = false;  // whether line_ holds the line for buy_, sell_
  size_t buy_size_ = 0;     // bytes of line_ after "QUOTE" that show buy_
  size_t size_ = 0;
  char line_[kMaxLineBytes];
};

// Appends " <total> <price>" for `level`, or " 0 <default_price>" when the
// side is empty, at `out`; returns the end of what it wrote. Writes at most
// kMaxSideBytes.
char* write_side(char* out, const BestLevel& level, int32_t default_price);

#endif  // MATCHER_REPORT_REPORT_H_
