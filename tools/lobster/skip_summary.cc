/*
 * Adds up the four kinds of skipped events and, unless the sum is 0, builds one line with the
 * total, its share of all events and a list of the kinds that occurred.
 */
#include "skip_summary.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "conversion.h"

namespace lobster {

namespace {

void add_kind(std::string& line, uint64_t count, const char* one, const char* many) {
  if (count == 0) return;
  // The opening text ends in a space and a kind's text does not, so a space at the end means this
  // is the first kind and needs no comma.
  if (line.back() != ' ') line += ", ";
  line += std::to_string(count);
  line += ' ';
  line += count == 1 ? one : many;
}

std::string share(uint64_t count, uint64_t all) {
  if (count == all) return "100.0%";
  // Rounded to tenths of a percent: 1234 of 24201 gives 51, shown as 5.1%. 1 of 3000 rounds to 0
  // and 2999 of 3000 to 1000, which the two cases below keep from reading as none or all.
  auto tenths = static_cast<uint64_t>(
      std::llround(1000.0 * static_cast<double>(count) / static_cast<double>(all)));
  if (tenths == 0) return "<0.1%";
  if (tenths >= 1000) return ">99.9%";
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

}  // namespace

std::string skip_summary(const SkippedEvents& skipped, uint64_t events) {
  const uint64_t total = skipped.hidden + skipped.cross + skipped.halts + skipped.unplaced;
  if (total == 0) return "";
  std::string line = "matcher-lobster: skipped " + std::to_string(total) + " of " +
                     std::to_string(events) + (events == 1 ? " event (" : " events (") +
                     share(total, events) + "): ";
  add_kind(line, skipped.hidden, "hidden execution", "hidden executions");
  add_kind(line, skipped.cross, "cross trade", "cross trades");
  add_kind(line, skipped.halts, "trading halt", "trading halts");
  add_kind(line, skipped.unplaced, "of an order placed before the file starts",
           "of orders placed before the file starts");
  line += '\n';
  return line;
}

}  // namespace lobster
