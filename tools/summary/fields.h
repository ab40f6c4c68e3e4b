// The fields of one line and the integers in them, as the summary's readers
// take them: fields separated by runs of spaces or tabs, a carriage return
// at the line's end ignored, integers as plain decimal digits with an
// optional minus sign (no plus, no spaces, no leading "0x"), within their
// type. A Fields views the line it was given and owns nothing.
#ifndef MATCHER_TOOLS_SUMMARY_FIELDS_H_
#define MATCHER_TOOLS_SUMMARY_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

class Fields {
 public:
  explicit Fields(std::string_view line) : rest_(line) {
    if (!rest_.empty() && rest_.back() == '\r') rest_.remove_suffix(1);
  }

  // The next field, or an empty view when the line has no more.
  std::string_view next() {
    size_t start = 0;
    while (start < rest_.size() && is_blank(rest_[start])) ++start;
    size_t end = start;
    while (end < rest_.size() && !is_blank(rest_[end])) ++end;
    const std::string_view field = rest_.substr(start, end - start);
    rest_.remove_prefix(end);
    return field;
  }

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\t'; }

  std::string_view rest_;
};

// Digits only, at most 20 of them and at most 2^64 - 1.
inline bool parse_unsigned(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (const char c : text) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  // Nineteen digits are below 2^64; twenty may not be, which their text
  // tells, as texts of one length compare as their numbers.
  if (text.size() == 20 && text > std::string_view("18446744073709551615")) return false;
  value = v;
  return true;
}

// An optional minus sign and digits, from -2^31 to 2^31 - 1.
inline bool parse_int32(std::string_view text, int32_t& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  uint64_t magnitude = 0;
  if (text.size() > 10 || !parse_unsigned(text, magnitude)) return false;
  if (magnitude > (negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1)) return false;
  value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                   : static_cast<int32_t>(magnitude);
  return true;
}

#endif  // MATCHER_TOOLS_SUMMARY_FIELDS_H_
