// Tally: the figures of a span of a report (the whole run, or one interval
// of time), added up line by line in fixed memory.
//
// Messages are QUOTE lines, one per message. A trade counts for the
// message it belongs to, whose QUOTE follows it. Spreads are counted only
// for quotes with both sides present, whose ask is above their bid.
#ifndef MATCHER_TOOLS_SUMMARY_TALLY_H_
#define MATCHER_TOOLS_SUMMARY_TALLY_H_

#include <cstdint>

#include "fixed_point.h"
#include "report_line.h"
#include "spread_histogram.h"

struct Tally {
  uint64_t messages = 0;
  uint64_t trades = 0;
  uint64_t volume = 0;  // the sum of the trades' quantities
  Int128 notional = 0;  // the sum of quantity * price, in ticks
  uint64_t buy_empty = 0;
  uint64_t sell_empty = 0;
  uint64_t either_empty = 0;  // messages with one side empty, or both
  SpreadHistogram spreads;    // of the quotes with both sides present
  // Message numbers of the span's first and last QUOTE; 0 while it has none.
  uint64_t first_message = 0;
  uint64_t last_message = 0;
};

// The quote of message `message`; its sides do not cross.
void add_quote(Tally& tally, const Quote& quote, uint64_t message);
void add_trade(Tally& tally, const Trade& trade);

// Back to no lines, at the cost of what the histogram touched.
void clear(Tally& tally);

// The messages with both sides present.
inline uint64_t two_sided(const Tally& tally) {
  return tally.messages - tally.either_empty;
}

#endif  // MATCHER_TOOLS_SUMMARY_TALLY_H_
