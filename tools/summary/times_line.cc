#include "times_line.h"

#include <cstddef>

#include "fields.h"

bool parse_seconds(std::string_view text, int64_t& nanoseconds) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.size() > 9 || fraction.size() > 9) return false;
  if (point != std::string_view::npos && fraction.empty()) return false;
  uint64_t seconds = 0;
  if (!parse_unsigned(whole, seconds)) return false;
  uint64_t part = 0;
  if (!fraction.empty() && !parse_unsigned(fraction, part)) return false;
  for (size_t digits = fraction.size(); digits < 9; ++digits) part *= 10;
  nanoseconds = static_cast<int64_t>(seconds * 1000000000 + part);
  return true;
}

TimesLine read_times_line(std::string_view line) {
  Fields fields(line);
  const std::string_view time = fields.next();
  const std::string_view source = fields.next();
  TimesLine result;
  uint64_t source_line = 0;
  if (source.empty() || !fields.next().empty()) {
    result.error = "a times line is <seconds after midnight> <LOBSTER line>";
  } else if (!parse_seconds(time, result.nanoseconds)) {
    result.error = "the time is not seconds after midnight such as 34200.004241176";
  } else if (!parse_unsigned(source, source_line) || source_line == 0 || source_line > INT64_MAX) {
    result.error = "the LOBSTER line is not a positive integer";
  } else {
    result.source_line = static_cast<int64_t>(source_line);
    result.ok = true;
  }
  return result;
}
