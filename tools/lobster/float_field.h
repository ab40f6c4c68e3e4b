// Float fields: the time column, read as Python's float() reads a string,
// and the test of whether a field is a number at all, which tells a header
// row from a row of data.
//
// What float() takes, once the field is stripped of white space: an
// optional sign, then decimal digits with an optional fraction and
// exponent (underscores only between two digits), or "inf", "infinity"
// and "nan" in any case. Free functions over the field's text; nothing is
// kept.
#ifndef MATCHER_LOBSTER_FLOAT_FIELD_H_
#define MATCHER_LOBSTER_FLOAT_FIELD_H_

#include <string_view>

namespace lobster {

// Whether float() takes the field.
bool is_python_float(std::string_view field);

// Whether float() takes the field and gives a value of at least 0, NaN not
// included: a time of the day in seconds. "-0" and a negative number too
// small for a double ("-1e-400") are -0.0 and pass, as they do for float().
bool is_seconds(std::string_view field);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_FLOAT_FIELD_H_
