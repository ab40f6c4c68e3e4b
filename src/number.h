// Numbers of the input: the count, quantities, prices and message numbers.
//
// A number is a whole token: an optional '+' or '-', then one or more
// decimal digits (leading zeros allowed), within the 32-bit signed range.
// Anything else, such as "10.5", "1e3", "0x10", "+-5" or "2147483648", is not
// a number, so a malformed field can never be half read.
#ifndef MATCHER_NUMBER_H_
#define MATCHER_NUMBER_H_

#include <cstdint>
#include <optional>
#include <string_view>

std::optional<int32_t> parse_number(std::string_view token);

#endif  // MATCHER_NUMBER_H_
