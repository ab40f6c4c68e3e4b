// Workloads: synthetic order flow of a few shapes, deterministic by seed,
// for benchmarks and for trying the matcher on a million messages.
//
// - market: limit orders of 1 to 500 around a mid that drifts by a tick,
//   prices within about 20 ticks of it, a third of them crossing, and about
//   30% cancels of recent orders;
// - deep: a handful of levels with long queues of small orders, about 10%
//   cancels, and now and then a large order that sweeps several levels;
// - wide: nearly every order at a price of its own, spread over the 32-bit
//   range, and about 20% cancels of any earlier message;
// - realistic: the statistics of a real equity's hour: about 48% cancels,
//   young and mostly at the front of short queues, with a tail of a few
//   thousand messages; levels that open and empty all the time; a steady
//   book of a few hundred orders and a spread of several ticks.
#ifndef MATCHER_TOOLS_WORKLOAD_H_
#define MATCHER_TOOLS_WORKLOAD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class Shape { kMarket, kDeep, kWide, kRealistic };

std::optional<Shape> shape_named(std::string_view name);
const char* shape_name(Shape shape);

// The whole input: the count line, then one message per line.
std::string make_workload(Shape shape, int32_t messages, uint64_t seed);

#endif  // MATCHER_TOOLS_WORKLOAD_H_
