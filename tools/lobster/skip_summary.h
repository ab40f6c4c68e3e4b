// Skip summary: the one line on standard error that tells what of a
// converted file was skipped, by kind, and its share of the file's
// events, e.g.
//
//   matcher-lobster: skipped 1234 of 24201 events (5.1%): 1000 hidden
//   executions, 200 cross trades, 4 trading halts, 30 of orders placed
//   before the file starts
//
// (one line). Kinds with none are left out; nothing at all is said when
// nothing was skipped. A share is never shown as 0.0% or 100.0% unless it
// is one.
#ifndef MATCHER_LOBSTER_SKIP_SUMMARY_H_
#define MATCHER_LOBSTER_SKIP_SUMMARY_H_

#include <cstdint>
#include <string>

#include "conversion.h"

namespace lobster {

// The line with its newline, or "" when nothing was skipped.
std::string skip_summary(const SkippedEvents& skipped, uint64_t events);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_SKIP_SUMMARY_H_
