// Exact decimal figures for the summary: prices in ticks or in currency
// units, averages and shares, computed in integers and written with a fixed
// number of decimals, so that a figure is the same on every platform and
// reads back as the number it stands for.
//
// A tick is given in currency units as decimal text ("0.01", "0.0025"),
// kept as units * 10^-scale. A price of p ticks is then p * units with
// `scale` decimals: 58750 ticks of 0.01 is "587.50".
#ifndef MATCHER_TOOLS_SUMMARY_FIXED_POINT_H_
#define MATCHER_TOOLS_SUMMARY_FIXED_POINT_H_

#include <cstdint>
#include <string>
#include <string_view>

// A 128-bit integer holds the sum of quantity * price over every trade
// (each term below 2^62) for any report of fewer than 2^64 lines.
__extension__ typedef __int128 Int128;

struct Tick {
  int64_t units = 1;  // from 1 to 10^9
  int scale = 0;      // decimals, from 0 to 9
};

// "0.01", "1", "0.0025", ".5": digits with at most one point, at most nine
// decimals and at most nine significant digits, above 0. False otherwise.
bool parse_tick(std::string_view text, Tick& tick);

// value * 10^-decimals as text: "-12.3400" for (-123400, 4). decimals is
// from 0 to 18.
std::string fixed_text(Int128 value, int decimals);

// numerator * factor / denominator rounded to the nearest integer, halves
// away from zero. denominator is above 0; factor * denominator stays below
// 2^126, so that no step overflows.
Int128 rounded_ratio(Int128 numerator, uint64_t denominator, uint64_t factor);

#endif  // MATCHER_TOOLS_SUMMARY_FIXED_POINT_H_
