// The text of the summary and of the CSV table of intervals, from tallies.
//
// Prices and spreads are given in ticks, or in currency units with the
// tick's decimals (the VWAP with four more); shares as percentages with four
// decimals in the summary and as fractions with six in the table, rounded
// to the nearest, halves away from zero. A figure that does not exist (a
// VWAP without trades, a percentile without a quote with both sides, a share
// of no messages) is "-" in the summary and an empty field in the table.
#ifndef MATCHER_TOOLS_SUMMARY_SUMMARY_TEXT_H_
#define MATCHER_TOOLS_SUMMARY_SUMMARY_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "fixed_point.h"
#include "tally.h"

// The first and last message's times, for a summary with --times.
struct TimeSpan {
  int64_t first = 0;
  int64_t last = 0;
};

// The summary of a whole run: one "name value" line per figure.
std::string summary_text(const Tally& run, const Tick& tick, bool tick_given,
                         const std::optional<TimeSpan>& times);

// The table's header line, and the row of the interval from `start` that
// lasts `length` nanoseconds.
std::string csv_header();
std::string csv_row(int64_t start, int64_t length, const Tally& interval, const Tick& tick);

#endif  // MATCHER_TOOLS_SUMMARY_SUMMARY_TEXT_H_
