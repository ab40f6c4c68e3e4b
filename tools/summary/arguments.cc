/*
 * Turns the command line into an Arguments value or one error message, and holds the help text. A
 * first pass looks for a help request alone; a second takes the arguments from left to right and
 * stops at the first error. Rules that involve two arguments are checked after that, once
 * everything is known, so options and the report may come in any order. An empty `error` is the
 * sign of success throughout, so each failure must set a message.
 */
#include "arguments.h"

#include "clock.h"

namespace {

// The view is over a string literal, which lives as long as the program, so usage_text() can hand
// it out without a copy. The text is written by hand: a change to the options or limits below has
// to be made here too.
constexpr std::string_view kUsage =
    "usage: matcher-summary REPORT [--times FILE] [--every DURATION] [--tick DOLLARS] [-o OUT]\n"
    "\n"
    "Summarises a matcher report (its standard output; \"-\" reads standard input),\n"
    "with plain TRADE lines or those of matcher --fills, in one pass and in fixed memory.\n"
    "\n"
    "It prints, one figure a line (name, then value):\n"
    "  price_unit    tick, or the --tick amount that prices and spreads are given in\n"
    "  messages      QUOTE lines, one per message\n"
    "  trades        TRADE lines; volume, their quantities added up\n"
    "  vwap          the volume-weighted average trade price, to 4 decimals of a tick\n"
    "  spread_p10, spread_p50, spread_p90\n"
    "                percentiles of best ask minus best bid over the messages with both\n"
    "                sides present, by nearest rank: a spread that occurred. Exact up\n"
    "                to 1023 ticks; above, at most 0.2% low\n"
    "  two_sided, buy_empty, sell_empty, either_empty\n"
    "                messages with both sides present, with the buy side empty, the\n"
    "                sell side empty, either side empty: a count and its share\n"
    "  first_time, last_time\n"
    "                with --times, the times of the first and the last message\n"
    "A figure that does not exist (a VWAP without trades) is \"-\".\n"
    "\n"
    "options:\n"
    "  --times FILE      the times file of matcher-lobster --times: line k holds the\n"
    "                    time of message k (\"34200.004241176 17\", seconds after\n"
    "                    midnight and the LOBSTER line); times never go back, and\n"
    "                    lines past the report's messages are not read. \"-\" reads\n"
    "                    standard input, when REPORT does not\n"
    "  --every DURATION  instead of the summary, a CSV table with a row per interval\n"
    "                    of DURATION (90s, 5m, 1h; up to 24h), needs --times.\n"
    "                    Intervals start at whole multiples of DURATION after\n"
    "                    midnight, from the first message's to the last message's,\n"
    "                    those without messages included. Columns: start, end\n"
    "                    (HH:MM:SS), messages, trades, volume, vwap, spread_p10,\n"
    "                    spread_p50, spread_p90, buy_empty_share, sell_empty_share,\n"
    "                    either_empty_share (fractions of the interval's messages),\n"
    "                    first_message, last_message. A field that does not exist\n"
    "                    in an interval is empty, which pandas reads as NaN\n"
    "  --tick DOLLARS    the size of a tick in currency units (0.01 for cents): prices\n"
    "                    and spreads in currency instead of ticks\n"
    "  -o OUT            write to OUT instead of standard output; OUT is written\n"
    "                    beside its place and renamed there at the end, so that a\n"
    "                    run that fails leaves an existing OUT as it was\n"
    "  -h, --help        this text\n"
    "\n"
    "A trade counts for the message whose QUOTE line follows it; a --fills line\n"
    "must name that message as its incoming one. A trade belongs to its message's\n"
    "interval.\n"
    "\n"
    "exit status: 0 done; 1 a file could not be read or written; 2 bad arguments\n"
    "or a bad line, named as FILE:LINE on standard error.\n";

bool is_help(std::string_view argument) {
  return argument == "--help" || argument == "-h";
}

}  // namespace

std::string_view usage_text() {
  return kUsage;
}

ArgumentsRead read_arguments(int argc, const char* const* argv) {
  ArgumentsRead read;
  Arguments& arguments = read.arguments;
  // Help wins over every mistake elsewhere on the line, which is why it has a pass of its own.
  // That pass knows nothing of options and values, so a -h standing where a file name is expected
  // also asks for help.
  for (int i = 1; i < argc; ++i) {
    if (is_help(argv[i])) {
      arguments.help = true;
      return read;
    }
  }
  bool have_report = false;
  for (int i = 1; i < argc && read.error.empty(); ++i) {
    const std::string_view argument = argv[i];
    std::string_view name = argument;
    std::string_view value;
    bool inline_value = false;
    // Only long options are split at '='; "-o=x" stays whole and ends as an unknown option. The
    // first '=' counts, so "--times=a=b" names the file "a=b".
    if (argument.starts_with("--")) {
      const size_t equals = argument.find('=');
      if (equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
        // Tells "--times=" from "--times": the first has an empty value and is refused below,
        // where the second takes the next argument.
        inline_value = true;
      }
    }
    const bool takes_value = name == "--times" || name == "--every" || name == "--tick" ||
                             name == "-o" || name == "--output";
    if (takes_value && !inline_value) {
      if (i + 1 == argc) {
        read.error = std::string(name) + " needs a value";
        break;
      }
      // The next argument is taken whatever it looks like, so "--times -" works, and "--times
      // --every" names a file called "--every". Moving `i` on keeps the value from being read
      // again as a report.
      value = argv[++i];
    }
    if (name == "--times") {
      // An option given twice keeps its last value, as each one overwrites the former.
      arguments.times = value;
      if (value.empty()) read.error = "--times needs a file name";
    } else if (name == "-o" || name == "--output") {
      arguments.output = value;
      if (value.empty()) read.error = std::string(name) + " needs a file name";
    } else if (name == "--every") {
      if (!parse_duration(value, arguments.every)) {
        read.error = "--every \"" + std::string(value) +
                     "\" is not a duration: a whole number from 1 and s, m or h, up to 24h";
      }
    } else if (name == "--tick") {
      arguments.tick_given = true;
      if (!parse_tick(value, arguments.tick)) {
        read.error = "--tick \"" + std::string(value) +
                     "\" is not an amount above 0 such as 0.01, with at most 9 decimals";
      }
    } else if (argument.size() > 1 && argument.front() == '-') {
      read.error = "unknown option " + std::string(argument);
    } else if (have_report) {
      read.error = "more than one report: \"" + arguments.report + "\" and \"" +
                   std::string(argument) + "\"";
    } else {
      arguments.report = argument;
      have_report = true;
    }
  }
  // Each check from here on asks that no error is set yet, so an earlier and more exact message is
  // not replaced.
  if (read.error.empty() && !have_report) read.error = "no REPORT given";
  // An `every` of 0 stands for no interval table, which is free for that use because a duration
  // starts at 1.
  if (read.error.empty() && arguments.every != 0 && arguments.times.empty()) {
    read.error = "--every needs --times, which gives each message its time";
  }
  // Both would read from the same stream, and neither would get its whole text.
  if (read.error.empty() && arguments.report == "-" && arguments.times == "-") {
    read.error = "the report and the times cannot both be standard input";
  }
  return read;
}
