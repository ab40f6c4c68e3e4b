// Times of day and lengths of time for the summary's intervals, in
// nanoseconds after midnight.
#ifndef MATCHER_TOOLS_SUMMARY_CLOCK_H_
#define MATCHER_TOOLS_SUMMARY_CLOCK_H_

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int64_t kNanosecondsPerSecond = 1000000000;

// "90s", "5m", "1h": a whole number from 1 and one of s, m or h, up to a
// day (24h, 1440m, 86400s). False for anything else.
bool parse_duration(std::string_view text, int64_t& nanoseconds);

// "09:30:00": the whole seconds of `nanoseconds`, which is not negative.
// Hours run past 23 for times beyond a day, as LOBSTER never writes.
std::string clock_text(int64_t nanoseconds);

// "09:30:00.004241176", the fraction without trailing zeros and without
// the point when it is 0.
std::string precise_clock_text(int64_t nanoseconds);

// "34200.004241176": seconds after midnight as the times file writes them,
// the fraction without trailing zeros.
std::string seconds_text(int64_t nanoseconds);

#endif  // MATCHER_TOOLS_SUMMARY_CLOCK_H_
