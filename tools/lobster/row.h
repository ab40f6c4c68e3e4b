// Row: one line of a LOBSTER message file read into its six fields, the
// checks of the text alone (the bytes, the field count, each field's
// number form) made in the order the first converter made them, so that a
// line with several faults is named by the same one.
//
// A row's fields are views into the line: a Row is valid only as long as
// the line's bytes. What the numbers mean (an event type from 1 to 7, a
// direction of 1 or -1, a positive size) is the conversion's business
// (conversion.h).
#ifndef MATCHER_LOBSTER_ROW_H_
#define MATCHER_LOBSTER_ROW_H_

#include <string>
#include <string_view>

#include "integer_field.h"

namespace lobster {

struct Row {
  std::string_view time;  // the first field as written, stripped
  Integer type;
  Integer order_id;
  Integer size;
  Integer price;
  Integer direction;
};

enum class LineStatus {
  kRow,
  kEmpty,   // nothing but white space
  kHeader,  // six fields none of which is a number, where a header may stand
  kError,
};

// Reads `line` (without its line end; line 1 without its UTF-8 byte-order
// mark). `header_allowed` says whether the line is the file's first that
// is not empty, the one place where a header row is taken as one. On
// kError, `error` is what is wrong, without the line number.
LineStatus read_row(std::string_view line, bool header_allowed, Row& row, std::string& error);

// Python's white space, as str.strip() removes it: tab, line feed,
// vertical tab, form feed, carriage return, the four separators 0x1c to
// 0x1f and space.
inline bool is_python_space(char c) {
  return (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= ' ');
}

}  // namespace lobster

#endif  // MATCHER_LOBSTER_ROW_H_
