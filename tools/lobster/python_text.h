// Python text: how the converter's messages show a field or an argument,
// in the very form the first converter (a Python script) gave them, so
// that a message reads the same whichever converter wrote it.
//
// Free functions that append to a caller's string.
#ifndef MATCHER_LOBSTER_PYTHON_TEXT_H_
#define MATCHER_LOBSTER_PYTHON_TEXT_H_

#include <string>
#include <string_view>

namespace lobster {

// A row's field as the row errors quote it: its first 40 characters and
// "..." when it is longer, as Python's repr() writes a str: in single
// quotes (double ones when it holds a ' and no "), with \\, \t, \n, \r
// and \xNN for the other control characters. The field is ASCII.
void append_field_quoted(std::string& out, std::string_view field);

// A command-line argument as repr() writes it. Arguments are bytes that
// Python decodes as UTF-8, a byte that is not part of a character standing
// for itself as the surrogate \udcNN; characters beyond ASCII are written
// as they are, but for the C1 controls, the no-break space and the soft
// hyphen, which repr() escapes as \xNN, and the line and paragraph
// separators (\u2028, \u2029).
void append_argument_quoted(std::string& out, std::string_view argument);

// An argument or a path as Python writes it to standard error: as it is,
// but for bytes that are not part of a UTF-8 character, which become
// \udcNN.
void append_argument_text(std::string& out, std::string_view argument);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_PYTHON_TEXT_H_
