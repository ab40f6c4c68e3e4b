// A line of matcher's report, read: a QUOTE line, a TRADE line in either of
// its two forms, or the reason it is neither.
//
//   QUOTE <bid total> <bid price> - <ask total> <ask price>
//   TRADE <quantity> <price>
//   TRADE <quantity> <price> <incoming message> <resting message>   (--fills)
//
// Fields are separated by spaces or tabs; a line may end with a carriage
// return. Totals are unsigned 64-bit, prices 32-bit signed, quantities and
// message numbers positive 32-bit. An empty side is told by its total of 0
// alone; its price is then a placeholder and is not looked at. The reader
// checks each line alone: whether a QUOTE's sides cross, or whether a
// TRADE's message numbers fit the run, is for its caller.
#ifndef MATCHER_TOOLS_SUMMARY_REPORT_LINE_H_
#define MATCHER_TOOLS_SUMMARY_REPORT_LINE_H_

#include <cstdint>
#include <string_view>

struct Quote {
  uint64_t bid_total = 0;
  int32_t bid = 0;
  uint64_t ask_total = 0;
  int32_t ask = 0;
};

struct Trade {
  int32_t quantity = 0;
  int32_t price = 0;
  // Present on the lines of `matcher --fills`; 0 otherwise.
  int32_t incoming = 0;
  int32_t resting = 0;
};

enum class LineKind { kQuote, kTrade, kBad };

struct ReportLine {
  LineKind kind = LineKind::kBad;
  Quote quote;  // for kQuote
  Trade trade;  // for kTrade
  // For kBad: what is wrong, a static text such as "TRADE quantity is not
  // a positive integer".
  const char* error = nullptr;
};

// `line` without its newline.
ReportLine read_report_line(std::string_view line);

#endif  // MATCHER_TOOLS_SUMMARY_REPORT_LINE_H_
