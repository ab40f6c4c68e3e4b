/*
 * Reads a times line in two stages: read_times_line first tries read_canonical, one pass over the
 * usual form, then falls back to read_any, which splits the line into fields and calls
 * parse_seconds. Error texts are set only in the fallback, so the fast path can refuse a line
 * without saying why. A line that both accept must give the same values in either.
 */
#include "times_line.h"

#include <cstddef>

#include "fields.h"

bool parse_seconds(std::string_view text, int64_t& nanoseconds) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Nine digits on each side keep the result below 10^18, which fits int64_t.
  if (whole.size() > 9 || fraction.size() > 9) return false;
  if (point != std::string_view::npos && fraction.empty()) return false;
  uint64_t seconds = 0;
  if (!parse_unsigned(whole, seconds)) return false;
  uint64_t part = 0;
  if (!fraction.empty() && !parse_unsigned(fraction, part)) return false;
  // Scales the fraction to nanoseconds: "5" is one digit, so eight steps make it 500000000.
  for (size_t digits = fraction.size(); digits < 9; ++digits) part *= 10;
  nanoseconds = static_cast<int64_t>(seconds * 1000000000 + part);
  return true;
}

namespace {

// Digits from `p` while they last, at most `most` of them, into `value`;
// returns where they end.
const char* digits(const char* p, const char* end, size_t most, uint64_t& value) {
  // Compares lengths first, because p + most could point beyond the end of the line.
  const char* const stop = static_cast<size_t>(end - p) > most ? p + most : end;
  uint64_t v = 0;
  while (p < stop && static_cast<unsigned>(*p - '0') <= 9)
    v = v * 10 + static_cast<unsigned>(*p++ - '0');
  value = v;
  return p;
}

// The line as the converter writes it, "34200.004241176 17", read in one
// pass over its bytes; false for anything else, which read_any then reads.
bool read_canonical(std::string_view line, TimesLine& result) {
  const char* p = line.data();
  const char* const end = p + line.size();
  uint64_t seconds = 0;
  const char* q = digits(p, end, 9, seconds);
  if (q == p) return false;
  uint64_t fraction = 0;
  if (q < end && *q == '.') {
    p = q + 1;
    q = digits(p, end, 9, fraction);
    if (q == p) return false;
    for (auto n = q - p; n < 9; ++n) fraction *= 10;
  }
  // A tenth digit also ends up here: digits leaves it unread, and it is not a space.
  if (q == end || *q != ' ') return false;
  p = q + 1;
  uint64_t source = 0;
  // Eighteen digits cannot overflow int64_t; a longer number is left to read_any, which checks it
  // against INT64_MAX.
  q = digits(p, end, 18, source);
  if (q == p || q != end || source == 0) return false;
  result.nanoseconds = static_cast<int64_t>(seconds * 1000000000 + fraction);
  result.source_line = static_cast<int64_t>(source);
  result.ok = true;
  return true;
}

TimesLine read_any(std::string_view line) {
  Fields fields(line);
  const std::string_view time = fields.next();
  const std::string_view source = fields.next();
  TimesLine result;
  uint64_t source_line = 0;
  // Fields are taken in order, so an empty second one covers a missing time too; the extra next()
  // catches a third field.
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

}  // namespace

TimesLine read_times_line(std::string_view line) {
  TimesLine result;
  if (read_canonical(line, result)) return result;
  return read_any(line);
}
