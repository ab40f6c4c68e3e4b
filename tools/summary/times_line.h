// A line of the times file that `matcher-lobster --times` writes beside its
// messages: "<time> <line>", the LOBSTER event time of message k on line k,
// as seconds after midnight with an optional fraction of up to nine digits
// (34200.004241176), and the line of the LOBSTER file that produced the
// message. The time is kept exactly, in nanoseconds.
#ifndef MATCHER_TOOLS_SUMMARY_TIMES_LINE_H_
#define MATCHER_TOOLS_SUMMARY_TIMES_LINE_H_

#include <cstdint>
#include <string_view>

struct TimesLine {
  bool ok = false;
  int64_t nanoseconds = 0;  // after midnight, below 10^18
  int64_t source_line = 0;  // positive
  // When !ok: what is wrong, a static text.
  const char* error = nullptr;
};

// `line` without its newline.
TimesLine read_times_line(std::string_view line);

// "34200.004241176" as nanoseconds; false for anything but digits (at most
// nine), optionally a point and one to nine more.
bool parse_seconds(std::string_view text, int64_t& nanoseconds);

#endif  // MATCHER_TOOLS_SUMMARY_TIMES_LINE_H_
