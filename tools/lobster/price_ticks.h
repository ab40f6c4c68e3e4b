// Price ticks: a LOBSTER price (dollars times 10,000) as a whole number of
// ticks of --tick units, with Python's arithmetic on integers of any
// length: the quotient of the price by the tick, and with rounding a sell
// one tick up when there is a remainder (a buy keeps the quotient, which
// may be 0).
//
// Prices and ticks that fit in 64 bits take the common path; longer ones
// are divided digit by digit, so that an error names the very quotient the
// first converter named. A free function; nothing is kept.
#ifndef MATCHER_LOBSTER_PRICE_TICKS_H_
#define MATCHER_LOBSTER_PRICE_TICKS_H_

#include <cstdint>
#include <string>

#include "integer_field.h"

namespace lobster {

enum class TicksStatus {
  kOk,
  kNotPositive,  // price 0 or below
  kNotWhole,     // a remainder, and no rounding
  kAboveInt32,   // more than 2147483647 ticks
};

struct Ticks {
  TicksStatus status = TicksStatus::kOk;
  uint32_t ticks = 0;       // for kOk
  std::string above_limit;  // for kAboveInt32: the number of ticks, in decimal
};

// `tick` is positive.
Ticks price_ticks(const Integer& price, const Integer& tick, bool round, bool buy);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_PRICE_TICKS_H_
