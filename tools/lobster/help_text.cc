#include "help_text.h"

#include <string_view>

namespace lobster {

// The usage and the options' lines are argparse's layout at 80 columns.
const std::string_view kUsage = R"help(usage: matcher-lobster [-h] [-o OUT] [--tick N] [--round]
                       [--executions {replay,match}] [--times FILE]
                       [--book ORDERBOOK]
                       [LOBSTER.csv]
)help";

const std::string_view kHelp = R"help(usage: matcher-lobster [-h] [-o OUT] [--tick N] [--round]
                       [--executions {replay,match}] [--times FILE]
                       [--book ORDERBOOK]
                       [LOBSTER.csv]

Turns a LOBSTER message file (CSV rows: time, event type, order id, size,
price in dollars times 10,000, direction 1 buy / -1 sell) into matcher's
input: the message count, then one message per line.

positional arguments:
  LOBSTER.csv           the message file; "-" or none reads standard input

options:
  -h, --help            show this help message and exit
  -o OUT, --output OUT  write to OUT instead of standard output
  --tick N              LOBSTER price units (1/10,000 dollar) in one tick: 100
                        (cents) by default
  --round               round a price that is not a whole number of ticks to
                        the passive side instead of stopping
  --executions {replay,match}
                        visible executions: replay them as orders from the
                        other side (default), or leave them to matching in
                        matcher's own book
  --times FILE          write the market's clock to FILE: a line "TIME LINE"
                        for each message, line k for message k, TIME as the
                        row wrote it and LINE the row's line in the file (a
                        row of two messages gives two lines); placed as OUT
                        is, and only on success. Spelled out in full: no
                        abbreviation is taken
  --book ORDERBOOK      start matcher's book from the market's, read from
                        ORDERBOOK, the LOBSTER order-book file of the
                        message file's rows, and keep the market's queues;
                        see "the book before the file". Spelled out in full

what is kept:
  1 new limit order    BUY or SELL of its size at its price in ticks (the
                       LOBSTER price divided by --tick; 100, cents, by default)
  2 partial cancel     CANCEL k, then a new order of the same side and price
                       for the rest: the rest loses its place in the queue,
                       behind every order that arrived at its price since
                       (with --book those are placed again after it, and it
                       keeps its place). Cancelling all that is left is a
                       deletion.
  3 deletion           CANCEL k, k the number of the message that placed the
                       order (messages are numbered from 1, every message
                       written counts)
  4 visible execution  --executions replay (the default): an order from the
                       other side of the executed size at the executed
                       order's price, at once followed by its CANCEL, so that
                       it trades with the book and nothing of it rests; the
                       book then follows the market's.
                       --executions match: nothing is written; the orders
                       stay in matcher's book and trade there only with the
                       orders of the file that cross them.

what is lost:
  5 hidden executions, 6 cross trades and 7 trading halts: skipped.
  Events of orders placed before the file starts (ids never placed by a
  type 1 row in it) are skipped, but for those that --book takes from its
  seeded levels. One line on standard error counts the skipped events by
  kind, with their share of the file's events.
  The time of each event; without --book, queue places of partly
  cancelled orders. After a partial cancel, matcher's queue at that price
  is not the market's, and a replayed execution may fill another order
  than the market did: the two orders' sizes then differ from the
  market's until both are gone.
  An order that ended (filled or deleted) is known until at least 32,768
  more have ended: an event for it or its id placed again stops the
  conversion until then; after that, such an event counts as one of an
  order placed before the file starts, and the id as a new order.

prices:
  A price that is not a whole number of ticks stops the conversion, naming
  its line. With --round it is rounded to the tick on the passive side
  instead, buys down and sells up, so that no order reaches further across
  the book than it did; an execution uses its order's rounded price.

input and output:
  Rows are read from the file, or from standard input without one or for
  "-"; gzip data, told by its first two bytes and not by a name, is read
  inflated. A UTF-8 byte-order mark, CRLF line ends, empty lines, a header
  row (a first line of six fields none of which is a number) and integers
  written with ".0" (5853300.0) are accepted. The output goes to standard
  output, or to OUT, which is written beside its final place and renamed
  there once the whole file converted. Until the count that heads the
  output is known, the messages wait in a temporary file: beside OUT, or
  in $TMPDIR (/tmp without it) for standard output; it takes as much room
  as the output, and none for an output under 1 MiB. Memory follows the
  orders live at one time and the longest line, not the file's length.

the book before the file (--book ORDERBOOK):
  The order-book file's first row is the book after the first event; with
  that event undone, each level it shows is placed before the first
  event's messages, as one order of the level's size, older than every
  order of the file: bids then asks, best first, messages 1 to S (in the
  times file, at the first event's time and line). An event of an order
  the file never placed, at the price of such an order, takes its size
  from it (all that is left, when it asks for more): a deletion or a
  partial cancel cancels that much of it, and an execution executes it as
  any other order. At other prices, beyond the levels shown, such events
  are skipped. A line on standard error says how many levels were seeded
  and how many events took from them.
  The rest of a partial cancel keeps its place in the queue, as in the
  market: every order behind it at its price is placed again after it,
  in their order, a CANCEL and a new order each. Both ways with
  executions take it. ORDERBOOK holds one row for each event of the
  message file (empty lines and a header row aside), each of as many
  levels as the first; a row too few or too many, a row of another level
  count, or a first row that the first event cannot have left stops the
  conversion, naming the file and its line.

exit status:
  0 converted; 1 a file could not be read or written; 2 bad arguments or a
  malformed row ("matcher-lobster: LINE: what is wrong", or "FILE:LINE"
  with --book); nothing is written then.

the check against the market's book:
  matcher-lobster check MESSAGES ORDERBOOK REPORT sets REPORT, matcher's
  report of the converted MESSAGES, against LOBSTER's order-book file
  (with --book when the conversion had it); "matcher-lobster check
  --help" tells more.

example, a LOBSTER file in, a report and a picture out:
  matcher-lobster AAPL_message.csv -o aapl.txt
  matcher <aapl.txt >aapl.report
  matcher-plot aapl.report -o aapl.png
)help";

}  // namespace lobster
