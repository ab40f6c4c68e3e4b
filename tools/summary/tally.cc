/*
 * Folds report lines into a Tally one at a time, and resets it so that the same object can serve
 * another span.
 */
#include "tally.h"

void add_quote(Tally& tally, const Quote& quote, uint64_t message) {
  // Tests the count before it is incremented below; the order matters.
  if (tally.messages == 0) tally.first_message = message;
  tally.last_message = message;
  ++tally.messages;
  const bool buy = quote.bid_total > 0;
  const bool sell = quote.ask_total > 0;
  if (buy && sell) {
    // Widened first, as the difference of two 32-bit prices can overflow 32 bits.
    tally.spreads.add(static_cast<uint64_t>(int64_t{quote.ask} - int64_t{quote.bid}));
    return;
  }
  // A quote with both sides empty adds one here and one to each side's count.
  ++tally.either_empty;
  if (!buy) ++tally.buy_empty;
  if (!sell) ++tally.sell_empty;
}

void add_trade(Tally& tally, const Trade& trade) {
  ++tally.trades;
  tally.volume += static_cast<uint64_t>(trade.quantity);
  tally.notional += Int128{trade.quantity} * trade.price;
}

void clear(Tally& tally) {
  tally.spreads.clear();
  tally.messages = 0;
  tally.trades = 0;
  tally.volume = 0;
  tally.notional = 0;
  tally.buy_empty = 0;
  tally.sell_empty = 0;
  tally.either_empty = 0;
  tally.first_message = 0;
  tally.last_message = 0;
}
