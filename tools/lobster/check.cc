/*
 * Sets the best levels in matcher's report against those of the order-book file, event by event,
 * and prints the tally. check_main converts the messages again to learn how many had been written
 * by the end of each event, then reads the order book and the report into vectors, and last walks
 * all three together. That running count is the link: it picks the quote that shows matcher's book
 * after the event. read_file serves each of the three readings and turns failures into exit
 * statuses. The settings, and with --book the first row, have to be in the conversion before its
 * first line is converted.
 */
#include "check.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arguments.h"
#include "book_file.h"
#include "book_row.h"
#include "conversion.h"
#include "input.h"
#include "integer_field.h"
#include "line_reader.h"
#include "order_map.h"
#include "python_text.h"
#include "spool.h"

namespace lobster {

const std::string_view kCheckHelp =
    R"help(usage: matcher-lobster check [-h] [--tick N] [--round]
                             [--executions {replay,match}] [--book]
                             MESSAGES ORDERBOOK REPORT

Sets matcher's book against the market's: MESSAGES is a LOBSTER message
file, ORDERBOOK its order-book file and REPORT matcher's report of the
messages converted from MESSAGES with the same --tick, --round and
--executions, and with --book ORDERBOOK when --book is given here. The
conversion is made again to know the last message of each row; matcher's
QUOTE after it is its book after the row's event, set against the
order-book row of the same event, at the best level of each side (an empty
side as matcher writes it: bid "0 0", ask "0 99999"). Events past the end
of either file or of the report are not compared.

It prints five lines:
  compared: E events of M
  best prices agree: A (P%)       both best prices the same
  best sizes agree: B (P%)        both best sizes the same
  first departure: line L, time T: market BS BP - AS AP, matcher BS BP - AS AP
                                  ("first departure: none" when all agree)
  departures: D; before the file R, partial cancel C, hidden H, unnamed U
A departure is a run of events whose best levels differ, in price or in
size; it is named by the event that begins it: a hidden execution (type 5);
a partial cancel moved an order back (an event at a level where a partial
cancel came earlier; never with --book, which keeps the market's queues);
orders resting before the file (an event of an order the file never placed,
the first event compared, or a market book with more at its best than
matcher has there); or none of them.

exit status: 0 compared; 1 a file could not be read; 2 bad arguments or a
malformed line ("matcher-lobster: FILE:LINE: what is wrong").
)help";

namespace {

// The same lines open kCheckHelp; a change to the options has to be made in both.
constexpr std::string_view kCheckUsage =
    R"help(usage: matcher-lobster check [-h] [--tick N] [--round]
                             [--executions {replay,match}] [--book]
                             MESSAGES ORDERBOOK REPORT
)help";

struct CheckOptions {
  std::string tick_digits = "100";
  bool round = false;
  bool replay = true;
  bool book = false;               // the conversion was seeded from the order book
  std::vector<std::string> files;  // messages, order book, report
};

// The best level of each side in matcher's report form.
struct Best {
  uint64_t bid_size = 0;
  uint64_t bid = 0;
  uint64_t ask_size = 0;
  // The defaults are an empty book as a QUOTE line writes it, so a market side without levels
  // compares equal to matcher's "0 0" or "0 99999".
  uint64_t ask = 99999;
};

bool same_prices(const Best& a, const Best& b) {
  return a.bid == b.bid && a.ask == b.ask;
}

bool same_sizes(const Best& a, const Best& b) {
  return a.bid_size == b.bid_size && a.ask_size == b.ask_size;
}

std::string text_of(const Best& best) {
  return std::to_string(best.bid_size) + " " + std::to_string(best.bid) + " - " +
         std::to_string(best.ask_size) + " " + std::to_string(best.ask);
}

// One for each event in the order of the message file: its index is also the index of its row in
// the order book.
struct Event {
  uint64_t line = 0;
  std::string time;
  // A running total, not the row's own number, and so the place of its last quote counted from 1.
  uint32_t messages = 0;  // written up to the end of its row
  uint64_t type = 0;
  bool unplaced = false;
  bool priced = false;
  bool buy = false;
  uint32_t ticks = 0;
};

// A failed write is passed over and does not change the exit status.
void say(int fd, std::string_view text) {
  (void)write_all(fd, text.data(), text.size());
}

// Returns the exit status for bad arguments, so that a caller can return the call itself.
int usage_error(std::string_view message) {
  say(STDERR_FILENO,
      std::string(kCheckUsage) + "matcher-lobster check: error: " + std::string(message) + "\n");
  return 2;
}

std::string named(const std::string& path) {
  std::string text;
  append_argument_text(text, path);
  return text;
}

// Reads `path` line by line: 0, or the exit status after saying why not.
// A fault is the line's, unless `on_line` names another place for it
// ("FILE:LINE").
int read_file(
    const std::string& path,
    const std::function<bool(uint64_t, std::string_view, std::string&, std::string&)>& on_line) {
  Input input;
  if (!open_input(input, path)) {
    say(STDERR_FILENO,
        "matcher-lobster: cannot read " + named(path) + ": " + std::strerror(input.error) + "\n");
    return 1;
  }
  // Declared outside the callback, which fills them in, because they are read after read_lines has
  // stopped.
  std::string fault;
  std::string place;
  const LinesOutcome outcome =
      read_lines([&](char* to, size_t room) { return read_input(input, to, room); },
                 [&](uint64_t number, std::string_view line, std::string_view) {
                   if (on_line(number, line, fault, place)) return true;
                   // The callback left no place of its own, so the fault belongs to this line of
                   // this file.
                   if (place.empty()) place = named(path) + ":" + std::to_string(number);
                   return false;
                 });
  // The callback returned false: a malformed line, status 2, where a file that cannot be read
  // gives 1.
  if (outcome == LinesOutcome::kStopped) {
    say(STDERR_FILENO, "matcher-lobster: " + place + ": " + fault + "\n");
    return 2;
  }
  if (outcome == LinesOutcome::kReadFailed) {
    say(STDERR_FILENO,
        "matcher-lobster: cannot read " + named(path) + ": " + input_error(input) + "\n");
    return 1;
  }
  return 0;
}

// Eats the line from the front: `word` and `number` each remove what they match, and the chain
// stops at the first that does not fit. Text after the last number is refused too. When it returns
// false, `best` may be partly filled.
bool read_quote(std::string_view line, Best& best) {
  const auto number = [&line](uint64_t& value) {
    size_t i = 0;
    value = 0;
    // Nineteen digits cannot overflow 64 bits. A twentieth stays in the line, where the next part
    // of the pattern then fails to match.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i < 19) {
      value = value * 10 + static_cast<uint64_t>(line[i] - '0');
      ++i;
    }
    if (i == 0) return false;
    line.remove_prefix(i);
    return true;
  };
  const auto word = [&line](std::string_view text) {
    if (!line.starts_with(text)) return false;
    line.remove_prefix(text.size());
    return true;
  };
  return word("QUOTE ") && number(best.bid_size) && word(" ") && number(best.bid) && word(" - ") &&
         number(best.ask_size) && word(" ") && number(best.ask) && line.empty();
}

// Rounds down to tenths, so that 100.0% is kept for full agreement: 2 of 3 gives 66.6%, and 9999
// of 10000 gives 99.9%. With nothing compared there is no share, and no division by zero.
std::string share(uint64_t count, uint64_t all) {
  if (all == 0) return "-";
  if (count == all) return "100.0%";
  const auto tenths = static_cast<uint64_t>(
      std::floor(1000.0 * static_cast<double>(count) / static_cast<double>(all)));
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// Whether the market shows something at its best that matcher lacks: a side matcher has empty, a
// better price, or more shares at the same price. The empty side is asked about first because its
// price is only a filler: a market ask of 120000 is not below 99999, yet it is more than nothing.
bool market_has_more(const Best& market, const Best& matcher) {
  const bool bid_more =
      market.bid_size > 0 && (matcher.bid_size == 0 || market.bid > matcher.bid ||
                              (market.bid == matcher.bid && market.bid_size > matcher.bid_size));
  const bool ask_more =
      market.ask_size > 0 && (matcher.ask_size == 0 || market.ask < matcher.ask ||
                              (market.ask == matcher.ask && market.ask_size > matcher.ask_size));
  return bid_more || ask_more;
}

// None means go on with `options`; a number is the exit status to return at once, 0 after the
// help. Arguments are taken from left to right, so a mistake before --help is answered instead of
// it.
std::optional<int> parse(const std::vector<std::string_view>& args, CheckOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "-h" || arg == "--help") {
      say(STDOUT_FILENO, kCheckHelp);
      return 0;
    }
    if (arg == "--round") {
      options.round = true;
      continue;
    }
    if (arg == "--book") {
      options.book = true;
      continue;
    }
    if (arg == "--") {
      // After "--" the rest are files, even those that begin with "-".
      for (++i; i < args.size(); ++i) options.files.emplace_back(args[i]);
      break;
    }
    std::optional<std::string_view> value;
    std::string_view name = arg;
    // Only names with two dashes are split, so a file called "a=b" stays whole.
    if (const size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    if (name == "--tick" || name == "--executions") {
      if (!value) {
        if (i + 1 >= args.size())
          return usage_error("argument " + std::string(name) + ": expected one argument");
        // The next argument is the value whatever it looks like: "--tick --round" is refused
        // because "--round" is not a positive integer.
        value = args[++i];
      }
      if (name == "--tick") {
        std::optional<std::string> digits = positive_integer_digits(*value);
        if (!digits) {
          std::string message = "argument --tick: ";
          append_argument_quoted(message, *value);
          return usage_error(message + " is not a positive integer");
        }
        options.tick_digits = std::move(*digits);
      } else if (name == "--executions") {
        if (*value != "replay" && *value != "match") {
          std::string message = "argument --executions: invalid choice: ";
          append_argument_quoted(message, *value);
          return usage_error(message + " (choose from 'replay', 'match')");
        }
        options.replay = *value == "replay";
      }
      continue;
    }
    // A lone "-" is let through as a file name.
    if (arg.size() > 1 && arg[0] == '-') {
      std::string message = "unrecognized arguments: ";
      append_argument_text(message, arg);
      return usage_error(message);
    }
    options.files.emplace_back(arg);
  }
  // Counted after the loop, so that --help is answered even when files are missing.
  if (options.files.size() != 3) {
    // The fourth file is the first one too many, and the only one named.
    return usage_error(options.files.size() < 3
                           ? "the following arguments are required: MESSAGES ORDERBOOK REPORT"
                           : "unrecognized arguments: " + named(options.files[3]));
  }
  return std::nullopt;
}

}  // namespace

int check_main(const std::vector<std::string_view>& args, uint64_t seed,
               const std::string& spool_folder) {
  CheckOptions options;
  if (const std::optional<int> status = parse(args, options)) return *status;
  const std::string& messages_path = options.files[0];
  const std::string& book_path = options.files[1];
  const std::string& report_path = options.files[2];

  Conversion conversion;
  conversion.settings.tick = integer_of_digits(options.tick_digits, false);
  conversion.settings.round = options.round;
  conversion.settings.replay = options.replay;
  conversion.orders = make_order_map(seed, 32768);
  conversion.out.spool.directory = spool_folder;
  conversion.note.on = true;
  // Done before any message is converted, since the conversion starts from this row.
  if (options.book) {
    conversion.seeding.on = true;
    conversion.settings.requeue = true;
    // Serves for the first row alone; the path is opened again below to fill `market`.
    BookFile book;
    if (!open_input(book.input, book_path)) {
      say(STDERR_FILENO, "matcher-lobster: cannot read " + named(book_path) + ": " +
                             std::strerror(book.input.error) + "\n");
      return 1;
    }
    std::string fault;
    switch (read_first_book_row(book, conversion.settings.tick, options.round,
                                conversion.seeding.first, fault)) {
      case BookRead::kRow:
        conversion.seeding.have_row = true;
        conversion.seeding.first_line = book.lines.number();
        break;
      // No row at all is not an error here: `have_row` is left as it was and the conversion goes
      // on.
      case BookRead::kEnd:
        break;
      case BookRead::kFault:
        say(STDERR_FILENO, "matcher-lobster: " + named(book_path) + ":" +
                               std::to_string(book.lines.number()) + ": " + fault + "\n");
        return 2;
      case BookRead::kReadFailed:
        say(STDERR_FILENO, "matcher-lobster: cannot read " + named(book_path) + ": " +
                               input_error(book.input) + "\n");
        return 1;
    }
  }
  std::vector<Event> events;
  if (const int status = read_file(
          messages_path,
          [&](uint64_t number, std::string_view line, std::string& fault, std::string& place) {
            if (!convert_line(conversion, number, line, fault)) {
              // convert_line can also fail over the order book's row. A line number set here means
              // that the fault is in that file, and the message must name it instead of the
              // message file.
              if (conversion.book_fault_line != 0) {
                place = named(book_path) + ":" + std::to_string(conversion.book_fault_line);
              }
              return false;
            }
            const EventNote& note = conversion.note;
            // A line that is no event adds nothing, which keeps events and order-book rows in
            // step.
            if (!note.event) return true;
            // The count is taken after the line was converted. An event that wrote no message
            // repeats the count before it: counts 3, 3, 5 lead to the third quote twice and then
            // to the fifth.
            events.push_back({number, std::string(note.time), conversion.out.count, note.type,
                              note.unplaced, note.priced, note.buy, note.ticks});
            return true;
          });
      status != 0) {
    return status;
  }

  std::vector<Best> market;
  bool header_allowed = true;
  BookRow row;
  if (const int status = read_file(
          book_path,
          [&](uint64_t, std::string_view line, std::string& fault, std::string&) {
            const LineStatus read = read_book_row(line, header_allowed, conversion.settings.tick,
                                                  options.round, row, fault);
            if (read == LineStatus::kError) return false;
            if (read == LineStatus::kEmpty) return true;
            // Cleared by the first line that is not empty, header or row, so a header can only
            // stand first.
            header_allowed = false;
            if (read == LineStatus::kHeader) return true;
            Best best;
            // Levels are best first, so index 0 is the best. A side without levels keeps the
            // default.
            if (!row.bids.empty()) best.bid_size = row.bids[0].size, best.bid = row.bids[0].ticks;
            if (!row.asks.empty()) best.ask_size = row.asks[0].size, best.ask = row.asks[0].ticks;
            // One entry for every row, even with both sides empty, or the later rows would be set
            // against the wrong events.
            market.push_back(best);
            return true;
          });
      status != 0) {
    return status;
  }

  std::vector<Best> quotes;
  bool counted = false;
  if (const int status = read_file(
          report_path,
          [&](uint64_t, std::string_view line, std::string& fault, std::string&) {
            if (line.starts_with("TRADE ")) return true;
            // One line of bare digits is let through; a second is a fault.
            if (!counted && !line.empty() && line.find_first_not_of("0123456789") == line.npos) {
              counted = true;  // a count line, as matcher's input has
              return true;
            }
            Best best;
            if (read_quote(line, best)) {
              quotes.push_back(best);
              return true;
            }
            fault = "neither a TRADE nor a QUOTE line";
            return false;
          });
      status != 0) {
    return status;
  }

  uint64_t compared = 0;
  uint64_t prices = 0;
  uint64_t sizes = 0;
  uint64_t departures = 0;
  uint64_t before = 0;
  uint64_t moved = 0;
  uint64_t hidden = 0;
  uint64_t unnamed = 0;
  std::string first = "none";
  // Whether the event before this one differed. Only the first event of a run is counted and
  // named.
  bool apart = false;
  // Side (true for buy) and ticks of each level where a partial cancel, type 2, came earlier in
  // the walk.
  std::set<std::pair<bool, uint32_t>> cancelled_levels;
  // Ends with the shorter of the two; events past it are in the total but not compared.
  for (size_t i = 0; i < events.size() && i < market.size(); ++i) {
    const Event& event = events[i];
    // The report ends before this event's last message. Counts run upward, so no later event could
    // be compared either.
    if (event.messages > quotes.size()) break;
    // Before the first message matcher's book is empty. From then on the count, which starts at 1,
    // is one more than the index.
    const Best ours = event.messages == 0 ? Best{} : quotes[event.messages - 1];
    const Best& theirs = market[i];
    ++compared;
    const bool price_agrees = same_prices(ours, theirs);
    const bool size_agrees = same_sizes(ours, theirs);
    prices += price_agrees ? 1 : 0;
    sizes += size_agrees ? 1 : 0;
    // Looked up before this event adds its own level at the end of the round, so a cancel is never
    // blamed on itself.
    const bool level_cancelled =
        !options.book && event.priced && cancelled_levels.count({event.buy, event.ticks}) != 0;
    // The first test that fits names the departure, so their order is the precedence, and the four
    // counts add up to `departures`. A hidden execution at a cancelled level, for one, counts as
    // hidden.
    if (!(price_agrees && size_agrees) && !apart) {
      ++departures;
      if (event.type == 5) {
        ++hidden;
      } else if (level_cancelled && event.type >= 2 && event.type <= 4 && !event.unplaced) {
        ++moved;
      } else if (event.unplaced || i == 0 || market_has_more(theirs, ours)) {
        ++before;
      } else {
        ++unnamed;
      }
      if (departures == 1) {
        first = "line " + std::to_string(event.line) + ", time " + event.time + ": market " +
                text_of(theirs) + ", matcher " + text_of(ours);
      }
    }
    // Kept up for every compared event: agree, differ, differ, agree, differ makes two departures.
    apart = !(price_agrees && size_agrees);
    if (event.type == 2 && event.priced) cancelled_levels.insert({event.buy, event.ticks});
  }
  say(STDOUT_FILENO,
      "compared: " + std::to_string(compared) + " events of " + std::to_string(events.size()) +
          "\nbest prices agree: " + std::to_string(prices) + " (" + share(prices, compared) +
          ")\nbest sizes agree: " + std::to_string(sizes) + " (" + share(sizes, compared) +
          ")\nfirst departure: " + first + "\ndepartures: " + std::to_string(departures) +
          "; before the file " + std::to_string(before) + ", partial cancel " +
          std::to_string(moved) + ", hidden " + std::to_string(hidden) + ", unnamed " +
          std::to_string(unnamed) + "\n");
  // Departures do not change the status; 0 says only that the comparison was made.
  return 0;
}

}  // namespace lobster
