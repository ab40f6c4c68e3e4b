// Arguments: the converter's command line,
//
//   matcher-lobster [LOBSTER.csv|-] [-o OUT] [--tick N] [--round]
//                   [--executions replay|match] [--times FILE]
//                   [--book ORDERBOOK]
//
// read as the first converter's argparse parser read it, so that every
// spelling it took still works and every mistake gets the same answer:
// long options abbreviated to any unique prefix and given a value after
// "=" or as the next argument, -o with its value attached (-oOUT), "--"
// before a file name that begins with "-", the last of a repeated option
// winning, and -h or --help answering at once, unless an error came
// before it. An error is the usage and one line, for exit status 2.
//
// A plain function of the arguments; the Options own their strings.
#ifndef MATCHER_LOBSTER_ARGUMENTS_H_
#define MATCHER_LOBSTER_ARGUMENTS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lobster {

struct Options {
  std::string input = "-";            // "-": standard input
  std::optional<std::string> output;  // none: standard output
  std::optional<std::string> times;   // none: no clock written
  std::optional<std::string> book;    // none: matcher's book starts empty
  std::string tick_digits = "100";    // positive, no leading zero
  bool round = false;
  bool replay = true;
};

enum class ArgumentsStatus { kRun, kHelp, kError };

struct Arguments {
  ArgumentsStatus status = ArgumentsStatus::kRun;
  Options options;
  std::string error;  // for kError: all that goes to standard error
};

// `args` without the program's name.
Arguments parse_arguments(const std::vector<std::string_view>& args);

// The digits of a positive integer as Python's int() reads one: ASCII
// white space around it, an optional sign, digits with single underscores
// between them; none for anything else or a value below 1.
std::optional<std::string> positive_integer_digits(std::string_view text);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_ARGUMENTS_H_
