/*
 * Turns the argument list into an Arguments in two passes. The first gives each argument a letter
 * in a pattern, asking classify about those before a "--"; the second walks the pattern, handing
 * values to consume_positional and options to consume_optional, which passes them on to
 * take_action. All of them work on one Parser, and the parse ends as soon as its status leaves
 * kRun. So a mistake found while classifying is answered before any option acts, while arguments
 * nobody took are reported only after the walk.
 */
#include "arguments.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "help_text.h"
#include "python_text.h"

namespace lobster {

namespace {

// kUnknown stands for an argument that has the form of an option but matches none; it is carried
// along and ends among the extras.
enum class Action { kHelp, kOutput, kTick, kRound, kExecutions, kTimes, kBook, kUnknown };

// Two spellings of one option are two entries with one action.
struct OptionString {
  std::string_view text;
  Action action;
  // Taken only as spelled out, so that no abbreviation of the options
  // before it ("--t" for --tick) became ambiguous when it came.
  bool whole = false;
};

// In the order the parser defined them, which is the order an ambiguous
// prefix lists its matches in.
constexpr OptionString kOptionStrings[] = {
    {"-h", Action::kHelp},
    {"--help", Action::kHelp},
    {"-o", Action::kOutput},
    {"--output", Action::kOutput},
    {"--tick", Action::kTick},
    {"--round", Action::kRound},
    {"--executions", Action::kExecutions},
    {"--times", Action::kTimes, true},
    {"--book", Action::kBook, true},
};

// What error messages call the option: both spellings, whichever was typed, so a bare "--output"
// at the end is reported as "argument -o/--output: expected one argument".
std::string_view action_name(Action action) {
  switch (action) {
    case Action::kHelp:
      return "-h/--help";
    case Action::kOutput:
      return "-o/--output";
    case Action::kTick:
      return "--tick";
    case Action::kRound:
      return "--round";
    case Action::kExecutions:
      return "--executions";
    case Action::kTimes:
      return "--times";
    case Action::kBook:
      return "--book";
    case Action::kUnknown:
      break;
  }
  return "";
}

bool takes_value(Action action) {
  return action == Action::kOutput || action == Action::kTick || action == Action::kExecutions ||
         action == Action::kTimes || action == Action::kBook;
}

// The result points into the static table, so it stays valid after `text` is gone; null when no
// spelling is equal.
const OptionString* exact_option(std::string_view text) {
  for (const OptionString& option : kOptionStrings) {
    if (option.text == text) return &option;
  }
  return nullptr;
}

// An argument that names an option: which, as which string, and the value
// given with it ("--tick=5", "-o5").
struct Optional {
  Action action = Action::kUnknown;
  // The table's full spelling even when an abbreviation was typed ("--ti" gives "--tick"); for
  // kUnknown, the argument itself. Its second character tells consume_optional a short option from
  // a long one.
  std::string_view option_string;
  // None and empty differ: "--output=" has an empty value, which is used, while "--output" goes on
  // to take the next argument.
  std::optional<std::string_view> explicit_value;
};

// "-5", "-.5", "-1.5": a negative number, which is a value, not an option.
bool looks_negative(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);  // as Python's $ allows
  if (text.size() < 2 || text[0] != '-') return false;
  text.remove_prefix(1);
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return digits(text);
  // An empty part counts as digits, which lets "-.5" through; the size test in the middle is what
  // refuses "-5.".
  return digits(text.substr(0, dot)) && dot + 1 < text.size() && digits(text.substr(dot + 1));
}

struct Parser {
  // A reference: the caller's vector must outlive the Parser, and so must the text it views, which
  // extras and optionals point into.
  const std::vector<std::string_view>& args;
  // One letter for each argument, so that an index into `pattern` is also an index into `args`.
  std::string pattern;  // 'O' an option, 'A' a value, '-' the first "--"
  // By index into `args`. The order of the map matters: parse_arguments looks for the next option
  // from a place and for the last one of all.
  std::map<size_t, Optional> optionals;
  std::vector<std::string_view> extras;
  // Set by the first call of consume_positional, after which further values are extras.
  bool positional_taken = false;
  Arguments result;
};

void fail(Parser& parser, std::string_view message) {
  parser.result.status = ArgumentsStatus::kError;
  parser.result.error = std::string(kUsage) + "matcher-lobster: error: ";
  parser.result.error += message;
  parser.result.error += '\n';
}

void fail_argument(Parser& parser, Action action, std::string_view message) {
  std::string text = "argument ";
  text += action_name(action);
  text += ": ";
  text += message;
  fail(parser, text);
}

// True after an answered -h as well as after an error; callers must then return without touching
// the rest.
bool stopped(const Parser& parser) {
  return parser.result.status != ArgumentsStatus::kRun;
}

// What an argument is, as argparse's _parse_optional() tells: none for a
// value.
std::optional<Optional> classify(Parser& parser, std::string_view arg) {
  if (arg.empty() || arg[0] != '-') return std::nullopt;
  // The whole spelling goes first. It is how an option marked `whole` is found at all, here or
  // with its "=" just below.
  if (const OptionString* option = exact_option(arg)) {
    return Optional{option->action, option->text, std::nullopt};
  }
  // A lone "-" is a value, the name for standard input.
  if (arg.size() == 1) return std::nullopt;
  // Cut at the first "=", so the value may hold others: "--times=a=b" gives "a=b".
  if (const size_t equals = arg.find('='); equals != std::string_view::npos) {
    if (const OptionString* option = exact_option(arg.substr(0, equals))) {
      return Optional{option->action, option->text, arg.substr(equals + 1)};
    }
  }
  std::vector<Optional> matches;
  if (arg[1] == '-') {
    const size_t equals = arg.find('=');
    // Without "=" `equals` is npos and the prefix is the whole argument.
    const std::string_view prefix = arg.substr(0, equals);
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) value = arg.substr(equals + 1);
    for (const OptionString& option : kOptionStrings) {
      if (option.whole) continue;
      if (option.text.starts_with(prefix)) matches.push_back({option.action, option.text, value});
    }
  } else {
    for (const OptionString& option : kOptionStrings) {
      // A short option with its value attached: "-o5" matches "-o" and leaves "5".
      if (option.text == arg.substr(0, 2)) {
        matches.push_back({option.action, option.text, arg.substr(2)});
      } else if (option.text.starts_with(arg)) {
        matches.push_back({option.action, option.text, std::nullopt});
      }
    }
  }
  // The long names not marked `whole` all begin with different letters, so one letter after the
  // dashes is enough to choose; "--=5", with none, matches five and ends here. A new option that
  // shares a first letter makes more prefixes ambiguous unless it is marked `whole`.
  if (matches.size() > 1) {
    std::string message = "ambiguous option: ";
    append_argument_text(message, arg);
    message += " could match ";
    for (size_t i = 0; i < matches.size(); ++i) {
      if (i > 0) message += ", ";
      message += matches[i].option_string;
    }
    fail(parser, message);
    // The same result as for a value, so the caller has to ask stopped() before it looks at it.
    return std::nullopt;
  }
  if (matches.size() == 1) return matches[0];
  // Makes the "-5" of "--tick -5" a value, so that it reaches take_action and is refused there as
  // not a positive integer.
  if (looks_negative(arg)) return std::nullopt;
  // With a space in it and no option matched, the argument is taken for a value, such as a file
  // name.
  if (arg.find(' ') != std::string_view::npos) return std::nullopt;
  return Optional{Action::kUnknown, arg, std::nullopt};
}

// Stores one option. `value` is read without a test, so it must be there for every action that
// takes_value() accepts; consume_optional sees to that. Storing overwrites, which is how the last
// of a repeated option wins.
void take_action(Parser& parser, Action action, std::optional<std::string_view> value) {
  Options& options = parser.result.options;
  switch (action) {
    case Action::kHelp:
      parser.result.status = ArgumentsStatus::kHelp;
      return;
    case Action::kRound:
      options.round = true;
      return;
    case Action::kOutput:
      options.output = std::string(*value);
      return;
    case Action::kTimes:
      options.times = std::string(*value);
      return;
    case Action::kBook:
      options.book = std::string(*value);
      return;
    case Action::kTick:
      // The tick stays text here, so its length has no limit at this point.
      if (std::optional<std::string> digits = positive_integer_digits(*value)) {
        options.tick_digits = std::move(*digits);
      } else {
        std::string message;
        append_argument_quoted(message, *value);
        message += " is not a positive integer";
        fail_argument(parser, action, message);
      }
      return;
    case Action::kExecutions:
      if (*value == "replay" || *value == "match") {
        options.replay = *value == "replay";
      } else {
        std::string message = "invalid choice: ";
        append_argument_quoted(message, *value);
        message += " (choose from 'replay', 'match')";
        fail_argument(parser, action, message);
      }
      return;
    case Action::kUnknown:
      return;
  }
}

// The option at `start` and its value; returns the index after them.
size_t consume_optional(Parser& parser, size_t start) {
  // A copy, because the loop rewrites it as it goes through letters written together.
  Optional optional = parser.optionals.at(start);
  // Gathered first and carried out after the loop, so that a fault later in the same argument
  // comes before the letters ahead of it act: "-hx" is an error, not the help.
  std::vector<std::pair<Action, std::optional<std::string_view>>> actions;
  size_t stop = start + 1;
  for (;;) {
    // Only the option itself is set aside; what follows it was classified on its own. The parse
    // goes on, so "--foo -h" still answers with the help.
    if (optional.action == Action::kUnknown) {
      parser.extras.push_back(parser.args[start]);
      return start + 1;
    }
    if (optional.explicit_value) {
      const std::string_view value = *optional.explicit_value;
      if (!takes_value(optional.action) && optional.option_string[1] != '-' && !value.empty()) {
        // "-hx": -h, then what follows as options of one letter each.
        actions.emplace_back(optional.action, std::nullopt);
        // In "-ho5" the value of -h is "o5": `next` becomes "-o", and "5" is left as its value for
        // the next round.
        const std::string next = std::string("-") + value[0];
        const OptionString* option = exact_option(next);
        if (option == nullptr) {
          std::string message = "ignored explicit argument ";
          append_argument_quoted(message, value);
          fail_argument(parser, optional.action, message);
          return stop;
        }
        optional.action = option->action;
        // The table's text, not `next`, which is gone at the end of this round.
        optional.option_string = option->text;
        // With no letters left there is no attached value, so "-ho" looks for the value of -o in
        // the next argument.
        optional.explicit_value = value.size() > 1 ? std::optional(value.substr(1)) : std::nullopt;
        continue;
      }
      if (takes_value(optional.action)) {
        actions.emplace_back(optional.action, value);
        break;
      }
      // A flag given a value: "--round=1", or "-h=" with an empty one.
      std::string message = "ignored explicit argument ";
      append_argument_quoted(message, value);
      fail_argument(parser, optional.action, message);
      return stop;
    }
    if (takes_value(optional.action)) {
      // Only an 'A' will do: another option or the "--" is not taken as the value, so "--output --
      // x" fails here.
      if (start + 1 >= parser.pattern.size() || parser.pattern[start + 1] != 'A') {
        fail_argument(parser, optional.action, "expected one argument");
        return stop;
      }
      actions.emplace_back(optional.action, parser.args[start + 1]);
      stop = start + 2;
    } else {
      actions.emplace_back(optional.action, std::nullopt);
    }
    break;
  }
  // Stops at the first that answers or fails: in "-ho5" the help is set and -o is never stored.
  for (const auto& [action, value] : actions) {
    take_action(parser, action, value);
    if (stopped(parser)) break;
  }
  return stop;
}

// The file name, when it is still to be had: the values from `start` that
// the pattern "-*A?-*" takes, less the first "--".
size_t consume_positional(Parser& parser, size_t start) {
  // Returning `start` unmoved tells the caller that nothing was taken and the values there are
  // extras.
  if (parser.positional_taken) return start;
  parser.positional_taken = true;
  size_t end = start;
  while (end < parser.pattern.size() && parser.pattern[end] == '-') ++end;
  // At most one value; the rest of a run stays where it is for the caller.
  if (end < parser.pattern.size() && parser.pattern[end] == 'A') ++end;
  while (end < parser.pattern.size() && parser.pattern[end] == '-') ++end;
  std::vector<std::string_view> values(parser.args.begin() + static_cast<ptrdiff_t>(start),
                                       parser.args.begin() + static_cast<ptrdiff_t>(end));
  // Only the first "--" goes: "-- --" leaves the second as the file name.
  if (const auto dashes = std::find(values.begin(), values.end(), "--"); dashes != values.end()) {
    values.erase(dashes);
  }
  parser.result.options.input = values.empty() ? "-" : std::string(values[0]);
  return end;
}

}  // namespace

// Works on the characters alone, without computing the number, so no length overflows: " +1_000 "
// gives "1000" and "007" gives "7".
std::optional<std::string> positive_integer_digits(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Zeros are dropped until another digit has been kept, so `digits` is still empty at the end
      // when the value is 0.
      if (!digits.empty() || c != '0') digits += c;
    } else if (c != '_' || i == 0 || i + 1 == text.size() || text[i - 1] == '_' ||
               text[i + 1] < '0' || text[i + 1] > '9') {
      // An underscore passes only between two digits; "_1", "1_" and "1__0" end here. The tests
      // for the first and last place come before the neighbours are read, which keeps both indexes
      // in range.
      return std::nullopt;
    }
  }
  if (text.empty() || negative || digits.empty()) return std::nullopt;
  return digits;
}

Arguments parse_arguments(const std::vector<std::string_view>& args) {
  Parser parser{args, {}, {}, {}, false, {}};
  for (size_t i = 0; i < args.size(); ++i) {
    // All that follows is a value, even "-h", and is never classified.
    if (args[i] == "--") {
      parser.pattern += '-';
      parser.pattern.append(args.size() - i - 1, 'A');
      break;
    }
    const std::optional<Optional> optional = classify(parser, args[i]);
    if (stopped(parser)) return std::move(parser.result);
    if (optional) {
      parser.optionals.emplace(i, *optional);
      parser.pattern += 'O';
    } else {
      parser.pattern += 'A';
    }
  }
  // Values and options in turn, as argparse's _parse_known_args() takes
  // them.
  size_t start = 0;
  // One past the last option, or 0 without options, which skips the loop.
  const size_t last_option = parser.optionals.empty() ? 0 : parser.optionals.rbegin()->first + 1;
  while (start < last_option) {
    // There is always one to find, since `start` is still below `last_option`.
    const size_t next_option = parser.optionals.lower_bound(start)->first;
    // Values stand before the next option. In "a b --round" the first round takes "a" as the file
    // name and comes back; the second gets nothing for "b", which becomes an extra.
    if (start != next_option) {
      const size_t end = consume_positional(parser, start);
      if (end > start) {
        start = end;
        continue;
      }
    }
    if (parser.optionals.count(start) == 0) {
      parser.extras.insert(parser.extras.end(), args.begin() + static_cast<ptrdiff_t>(start),
                           args.begin() + static_cast<ptrdiff_t>(next_option));
      start = next_option;
    }
    start = consume_optional(parser, start);
    if (stopped(parser)) return std::move(parser.result);
  }
  // The values after the last option: they may still hold the file name, and what is left over is
  // extra.
  start = consume_positional(parser, start);
  parser.extras.insert(parser.extras.end(), args.begin() + static_cast<ptrdiff_t>(start),
                       args.end());
  if (!parser.extras.empty()) {
    std::string message = "unrecognized arguments:";
    for (const std::string_view extra : parser.extras) {
      message += ' ';
      append_argument_text(message, extra);
    }
    fail(parser, message);
    return std::move(parser.result);
  }
  const Options& options = parser.result.options;
  // Tested last, as --book and the file name come in either order. A --book not given compares
  // unequal to "-".
  if (options.book == "-" && options.input == "-") {
    fail_argument(parser, Action::kBook,
                  "'-' is standard input, which the message file is read from");
  }
  return std::move(parser.result);
}

}  // namespace lobster
