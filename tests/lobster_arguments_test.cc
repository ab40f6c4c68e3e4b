// The converter's command line, read as argparse read the first
// converter's: the spellings it took and the answers to its mistakes.
#include "arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "help_text.h"

namespace {

using lobster::ArgumentsStatus;

// "input=... output=... tick=... round replay|match times=... book=...",
// "help", or the error's last line.
std::string read(const std::vector<std::string_view>& args) {
  const lobster::Arguments parsed = lobster::parse_arguments(args);
  switch (parsed.status) {
    case ArgumentsStatus::kHelp:
      return "help";
    // The braces give error a scope of its own; without them the jump to kRun would pass its
    // initialization, which C++ does not allow.
    case ArgumentsStatus::kError: {
      EXPECT_TRUE(parsed.error.starts_with(lobster::kUsage)) << parsed.error;
      // A view into parsed.error, which lives until this function returns; the return below copies
      // the text out before that.
      const std::string_view error = std::string_view(parsed.error).substr(lobster::kUsage.size());
      EXPECT_TRUE(error.starts_with("matcher-lobster: error: ")) << error;
      EXPECT_TRUE(error.ends_with('\n')) << error;
      // The prefix checked above is 24 characters and the newline is one more, so 25 come off the
      // length and what remains is the bare answer, such as "unrecognized arguments:
      // --frobnicate".
      return std::string(error.substr(24, error.size() - 25));
    }
    case ArgumentsStatus::kRun:
      break;
  }
  const lobster::Options& options = parsed.options;
  // The tick is joined as text and not as a number, so a value beyond 64 bits comes through whole.
  // An output that was not given shows as (none), while times and book leave nothing behind, so a
  // row that mentions neither also checks that they are unset.
  return "input=" + options.input + " output=" + options.output.value_or("(none)") +
         " tick=" + options.tick_digits + (options.round ? " round" : "") +
         (options.replay ? " replay" : " match") +
         (options.times ? " times=" + *options.times : "") +
         (options.book ? " book=" + *options.book : "");
}

// An option may be cut short: --t is --tick although --times begins the same way, and --ro is
// --round. The value of -o may be joined to it, with or without an equals sign, so -ox and -o=x
// both give x. A word like -5 passes as a value because it looks like a negative number, and "-a
// b" because it holds a space. The first -- is dropped and makes what follows positional, so a
// second one is read as the input's name. An option given twice keeps its last value.
TEST(ArgumentsTest, SpellingsThatWork) {
  const struct {
    std::vector<std::string_view> args;
    std::string read;
  } cases[] = {
      {{}, "input=- output=(none) tick=100 replay"},
      {{"a.csv", "-o", "b.txt", "--tick", "5", "--round", "--executions", "match"},
       "input=a.csv output=b.txt tick=5 round match"},
      {{"--e", "match", "--t", "5", "-"}, "input=- output=(none) tick=5 match"},
      {{"--tick=5", "--output=x", "--exec=replay", "--ro"}, "input=- output=x tick=5 round replay"},
      {{"-ox", "in"}, "input=in output=x tick=100 replay"},
      {{"-o=x"}, "input=- output=x tick=100 replay"},
      {{"-o", "-5"}, "input=- output=-5 tick=100 replay"},
      {{"-5"}, "input=-5 output=(none) tick=100 replay"},
      {{"-a b"}, "input=-a b output=(none) tick=100 replay"},
      {{"--", "-x.csv"}, "input=-x.csv output=(none) tick=100 replay"},
      {{"--"}, "input=- output=(none) tick=100 replay"},
      {{"--", "--"}, "input=-- output=(none) tick=100 replay"},
      {{"x", "--"}, "input=x output=(none) tick=100 replay"},
      {{"--tick", "5", "--tick", "7"}, "input=- output=(none) tick=7 replay"},
      {{"a.csv", "--times", "t.txt", "--t", "5"},
       "input=a.csv output=(none) tick=5 replay times=t.txt"},
      {{"--times=t.txt", "--times", "u.txt"}, "input=- output=(none) tick=100 replay times=u.txt"},
      {{"m.csv", "--book", "b.csv", "--executions", "match"},
       "input=m.csv output=(none) tick=100 match book=b.csv"},
      {{"--book=b.csv", "-"}, "input=- output=(none) tick=100 replay book=b.csv"},
      {{"m.csv", "--book", "-"}, "input=m.csv output=(none) tick=100 replay book=-"},
      {{"--tick", " +0_07 "}, "input=- output=(none) tick=7 replay"},
      {{"--tick", "99999999999999999999999"},
       "input=- output=(none) tick=99999999999999999999999 replay"},
      {{"--help"}, "help"},
      {{"--he"}, "help"},
      {{"-hh"}, "help"},
      {{"--frobnicate", "-h"}, "help"},  // unknown options wait for the end
      {{"-hox"}, "help"},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ does not leave the loop, so the rows after a failed one still run, and the printed
    // arguments tell which row it was.
    EXPECT_EQ(read(c.args), c.read) << ::testing::PrintToString(c.args);
  }
}

// The answer depends on when a mistake is met. A bad value is refused as its option is read, so
// --tick 0 -h is an error and not help. Unknown options and spare positionals are gathered until
// the end, in the order typed: a b -o x c -y answers b c -y. An ambiguous option is found before
// any option acts, so it wins even over an earlier -h.
TEST(ArgumentsTest, MistakesAndTheirAnswers) {
  // --times and --book must be written in full: --tim and --bo are unknown, and the list of what
  // --=x could match leaves both out. A book of - is refused when the input is - too, whether that
  // was typed or is the default.
  const struct {
    std::vector<std::string_view> args;
    std::string read;
  } cases[] = {
      {{"--tick", "0"}, "argument --tick: '0' is not a positive integer"},
      {{"--tick", "cents"}, "argument --tick: 'cents' is not a positive integer"},
      {{"--tick", "-5"}, "argument --tick: '-5' is not a positive integer"},
      {{"--tick=1__0"}, "argument --tick: '1__0' is not a positive integer"},
      {{"--tick="}, "argument --tick: '' is not a positive integer"},
      {{"--tick", "0", "-h"}, "argument --tick: '0' is not a positive integer"},
      {{"--executions", "skip"},
       "argument --executions: invalid choice: 'skip' (choose from 'replay', 'match')"},
      {{"--frobnicate"}, "unrecognized arguments: --frobnicate"},
      {{"a.csv", "b.csv"}, "unrecognized arguments: b.csv"},
      {{"a", "b", "-o", "x", "c", "-y"}, "unrecognized arguments: b c -y"},
      {{"--ex"}, "argument --executions: expected one argument"},
      {{"--times"}, "argument --times: expected one argument"},
      {{"--times", "--round"}, "argument --times: expected one argument"},
      {{"--tim", "t.txt"}, "unrecognized arguments: --tim"},
      {{"--book"}, "argument --book: expected one argument"},
      {{"--bo", "b.csv"}, "unrecognized arguments: --bo"},
      {{"--book", "-"},
       "argument --book: '-' is standard input, which the message file is read from"},
      {{"-", "--book=-"},
       "argument --book: '-' is standard input, which the message file is read from"},
      {{"-o"}, "argument -o/--output: expected one argument"},
      {{"-o", "--round"}, "argument -o/--output: expected one argument"},
      {{"-o", "-x"}, "argument -o/--output: expected one argument"},
      {{"-o", "--", "x"}, "argument -o/--output: expected one argument"},
      {{"--round=1"}, "argument --round: ignored explicit argument '1'"},
      {{"-hx"}, "argument -h/--help: ignored explicit argument 'x'"},
      {{"-h="}, "argument -h/--help: ignored explicit argument ''"},
      {{"-ho"}, "argument -o/--output: expected one argument"},
      {{"--=x"},
       "ambiguous option: --=x could match --help, --output, --tick, --round, "
       "--executions"},
      {{"-h", "--=x"},
       "ambiguous option: --=x could match --help, --output, --tick, --round, "
       "--executions"},
      {{"--tick", "\xe9"}, "argument --tick: '\\udce9' is not a positive integer"},
      {{"\xe9", "x\xe9"}, "unrecognized arguments: x\\udce9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.args), c.read) << ::testing::PrintToString(c.args);
  }
}

TEST(ArgumentsTest, PositiveIntegersAsIntReadsThem) {
  // The space around the number, the plus sign, the leading zeros and the underscore between
  // digits all go, which leaves 7.
  EXPECT_EQ(lobster::positive_integer_digits("\t+0_07\n"), "7");
  EXPECT_EQ(lobster::positive_integer_digits("1_000"), "1000");
  // Zero is refused along with the malformed texts. An octal escape takes at most three digits, so
  // "\0345" is the control byte 034 and then a 5; neither that byte nor 0x1f is stripped as the
  // tab and newline above are.
  for (const char* text :
       {"0", "-1", "+", "", "_7", "7_", "1__0", "\0345", "5\x1f", "1e3", "0x10", "5.0"}) {
    EXPECT_EQ(lobster::positive_integer_digits(text), std::nullopt) << text;
  }
}

TEST(ArgumentsTest, HelpSaysWhatIsKeptAndLost) {
  EXPECT_TRUE(lobster::kHelp.starts_with(lobster::kUsage));
  for (const char* words :
       {"what is kept:", "what is lost:", "loses its place in the queue",
        "--executions replay (the default)", "gzip", "header", "5853300.0", "$TMPDIR", "32,768"}) {
    // find matches spaces exactly, so a phrase listed here must stay on one line when the help is
    // rewrapped.
    EXPECT_NE(lobster::kHelp.find(words), std::string_view::npos) << words;
  }
  size_t start = 0;
  while (start < lobster::kHelp.size()) {
    const size_t end = lobster::kHelp.find('\n', start);
    // end stands on the newline, so the width leaves it out and a line of exactly 80 bytes passes.
    EXPECT_LE(end - start, 80u) << lobster::kHelp.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
