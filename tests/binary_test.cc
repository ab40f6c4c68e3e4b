// The matcher binary end to end: report, diagnostics and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output_modes.h"
#include "subprocess.h"

namespace {

// Runs the matcher as a child process and compares its exit status, standard output and standard
// error with what is expected. A test fills in a ChildSetup before the child starts, then hands it
// to run_child() with the input, or holds a Child when it must talk to a running process at a
// terminal. Tests that must behave alike in each output mode start from the fixture's setup().
// file_text() reads an expected report byte for byte and gives an empty string for a file that
// does not open.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The cases that read a report, run in each output mode: the same bytes.
class BinaryModeTest : public testing::TestWithParam<OutputMode> {
 protected:
  // Returns a fresh setup on each call, so a test can add arguments or redirect streams without
  // touching another run.
  ChildSetup setup() const {
    ChildSetup setup;
    setup.args = GetParam().args;
    return setup;
  }
};

INSTANTIATE_TEST_SUITE_P(Modes, BinaryModeTest, testing::ValuesIn(kOutputModes), output_mode_name);

TEST_P(BinaryModeTest, BundledExample) {
  ChildSetup setup = this->setup();
  setup.stdin_path = MATCHER_EXAMPLES "/five_messages.txt";
  const RunResult r = run_child(MATCHER_BINARY, "", setup);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, file_text(MATCHER_EXAMPLES "/five_messages.expected"));
  EXPECT_EQ(r.err, "");
}

TEST_P(BinaryModeTest, DiagnosticsComeBeforeTheirQuoteLineOnAMergedStream) {
  ChildSetup setup = this->setup();
  // With both streams in r.out their relative order can be checked: the quote of message 1 must be
  // out before the diagnostic of message 2, even when the report is written in blocks.
  setup.merge_stderr = true;
  const RunResult r = run_child(MATCHER_BINARY, "3 SELL 2 7 BUY x 7 BUY 1 7\n", setup);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "QUOTE 0 0 - 2 7\n"
            "matcher: message 2: BUY ignored: quantity \"x\" is not an integer from -2147483648 to "
            "2147483647\n"
            "QUOTE 0 0 - 2 7\n"
            "TRADE 1 7\n"
            "QUOTE 0 0 - 1 7\n");
}

struct Case {
  const char* name;
  std::string input;
  std::string out;
  // Only the number of diagnostic lines is compared here, not their text.
  size_t err_lines;
  int exit_code;
};

TEST_P(BinaryModeTest, Cases) {
  // The quote line of an empty book: the sell side shows quantity 0 at price 99999.
  const std::string empty = "QUOTE 0 0 - 0 99999\n";
  // In the first case BUY 10 100 takes the 4 at 99 and rests its other 6 at 100, since 101 is too
  // dear. In "BUY 1 SELL 5 5" the word SELL is rejected as a price but still starts message 2, so
  // the 5 at 5 is quoted. A count of 4 gives four quote lines even when the input ends early.
  const Case cases[] = {
      {"typical message", "3\nSELL 4 99\nSELL 7 101\nBUY 10 100\n",
       "QUOTE 0 0 - 4 99\nQUOTE 0 0 - 4 99\nTRADE 4 99\nQUOTE 6 100 - 7 101\n", 0, 0},
      {"no input", "", "", 0, 0},
      {"zero count", "0\n", "", 0, 0},
      {"malformed count", "ten\nBUY 1 1\n", "", 1, 1},
      {"rejected messages keep their quote lines", "3 BUY 1 SELL 5 5 CANCEL x\n",
       empty + "QUOTE 0 0 - 5 5\nQUOTE 0 0 - 5 5\n", 2, 0},
      {"unrecognised and missing messages are silent", "4 HOLD 5\n", empty + empty + empty + empty,
       0, 0},
      {"a cancel of nothing is silent", "2 CANCEL 7 CANCEL 1\n", empty + empty, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_child(MATCHER_BINARY, c.input, setup());
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(count_lines(r.err), c.err_lines) << r.err;
  }
}

// --fills names the two orders of every fill by message number, in each
// output mode and wherever it stands among the options; the QUOTE lines are
// as without it.
TEST_P(BinaryModeTest, FillsNameTheIncomingAndTheRestingOrder) {
  const std::string input =
      "7\nSELL 5 101\nSELL 3 101\nBUY 6 102\nCANCEL 2\nBUY 1 100\nX\nSELL 4 99\n";
  // BUY 6 is message 3 and takes 5 from order 1, then 1 from order 2, at the resting price 101
  // rather than its own 102. CANCEL 2 removes the 2 left. The unknown X still uses up number 6, so
  // the last SELL is 7; it trades 1 with order 5 and rests 3.
  const std::string report =
      "QUOTE 0 0 - 5 101\nQUOTE 0 0 - 8 101\nTRADE 5 101 3 1\nTRADE 1 101 3 2\n"
      "QUOTE 0 0 - 2 101\nQUOTE 0 0 - 0 99999\nQUOTE 1 100 - 0 99999\nQUOTE 1 100 - 0 99999\n"
      "TRADE 1 100 7 5\nQUOTE 0 0 - 3 99\n";
  for (const bool first : {true, false}) {
    ChildSetup setup = this->setup();
    setup.args.insert(first ? setup.args.begin() : setup.args.end(), "--fills");
    const RunResult r = run_child(MATCHER_BINARY, input, setup);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, report);
    EXPECT_EQ(r.err, "");
  }
}

TEST(BinaryTest, OtherArgumentsAreIgnoredAndSaidToBe) {
  // The first list spells out its type because a bare braced list gives the loop nothing to deduce
  // from; the others convert to it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"input.txt"},
                                               {"-x", "--verbose"},
                                               {"--Help"},
                                               {"-version"},
                                               {"-B"},
                                               {"--buffer"},
                                               {"-bh"},
                                               {"--buffered=yes"},
                                               {"--buffered", "input.txt"},
                                               {"--fill"},
                                               {"--fills=yes"}}) {
    SCOPED_TRACE(args[0]);
    ChildSetup setup;
    setup.args = args;
    const RunResult r = run_child(MATCHER_BINARY, "1 BUY 2 3\n", setup);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "QUOTE 2 3 - 0 99999\n");
    // One line is expected however many arguments are ignored, and also when a valid option such
    // as --buffered stands beside them.
    EXPECT_EQ(r.err,
              "matcher: arguments are ignored; messages are read from standard input, e.g. "
              "matcher < input.txt (see man matcher)\n");
  }
}

TEST(BinaryTest, HelpAndVersionAnswerWithoutReadingInput) {
  struct Request {
    std::vector<std::string> args;
    const char* first_line;
  };
  // Help wins over a version request before it, and an ignored argument draws no diagnostic when
  // either is asked for.
  const Request requests[] = {
      {{"--help"}, "usage: matcher [-b] [--fills] < messages.txt > report.txt\n"},
      {{"-h"}, "usage: matcher [-b] [--fills] < messages.txt > report.txt\n"},
      {{"input.txt", "--help"}, "usage: matcher [-b] [--fills] < messages.txt > report.txt\n"},
      {{"--version", "-h"}, "usage: matcher [-b] [--fills] < messages.txt > report.txt\n"},
      {{"--version"}, "matcher " MATCHER_VERSION "\n"},
      {{"-x", "--version"}, "matcher " MATCHER_VERSION "\n"},
      {{"-b", "--help"}, "usage: matcher [-b] [--fills] < messages.txt > report.txt\n"},
      {{"--version", "--buffered"}, "matcher " MATCHER_VERSION "\n"},
      {{"--fills", "-h"}, "usage: matcher [-b] [--fills] < messages.txt > report.txt\n"},
  };
  for (const Request& request : requests) {
    SCOPED_TRACE(request.args[0] + " " + request.args.back());
    ChildSetup setup;
    setup.args = request.args;
    // Input that would give a QUOTE line if it were read.
    const RunResult r = run_child(MATCHER_BINARY, "1 BUY 2 3\n", setup);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    // Compares up to and including the first newline. Without a newline, npos + 1 wraps to 0 and
    // the empty string fails the comparison.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), request.first_line);
    EXPECT_EQ(r.out.find("QUOTE 2 3"), std::string::npos);
  }
  ChildSetup help;
  help.args = {"--help"};
  const std::string usage = run_child(MATCHER_BINARY, "", help).out;
  for (const char* needle : {"BUY quantity price", "SELL quantity price", "CANCEL k", "TRADE",
                             "QUOTE", "-b, --buffered", "--fills", "--version", "man matcher"}) {
    EXPECT_NE(usage.find(needle), std::string::npos) << needle;
  }
}

TEST(BinaryTest, HelpAtATerminalEndsWithoutWaitingForInput) {
  ChildSetup setup;
  setup.stdin_terminal = true;
  setup.args = {"--help"};
  Child child(MATCHER_BINARY, setup);
  // Reads until the output ends: a matcher that waited for the terminal
  // would never end it.
  const std::string out = child.read_lines(1000);
  // Shows that the read stopped at the end of the output and not at its limit of 1000 lines.
  EXPECT_TRUE(child.output_ended());
  EXPECT_EQ(out.rfind("usage: matcher", 0), 0u) << out;
  const RunResult r = child.finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
}

TEST(BinaryTest, AnAnswerThatCannotBeWrittenIsAnError) {
  for (const char* request : {"--help", "--version"}) {
    SCOPED_TRACE(request);
    ChildSetup setup;
    setup.args = {request};
    // Writes to this device fail with ENOSPC, so the exit status is right only if the matcher
    // notices the failed write.
    setup.stdout_path = "/dev/full";
    const RunResult r = run_child(MATCHER_BINARY, "", setup);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "matcher: cannot write standard output: No space left on device\n");
  }
}

TEST_P(BinaryModeTest, AtATerminalItSaysWhatToType) {
  ChildSetup setup = this->setup();
  setup.stdin_terminal = true;
  Child child(MATCHER_BINARY, setup);
  // An assertion, because waiting for a report makes no sense if the input was not sent.
  ASSERT_TRUE(child.send("2\nBUY 2 3\nSELL 1 3\n"));
  // The whole report first: closing the terminal may drop input not yet
  // read.
  EXPECT_EQ(child.read_lines(3), "QUOTE 2 3 - 0 99999\nTRADE 1 3\nQUOTE 1 3 - 0 99999\n");
  const RunResult r = child.finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err,
            "matcher: reading standard input: type the message count first, then that many "
            "messages (BUY quantity price, SELL quantity price, CANCEL k); see man matcher\n");
}

TEST_P(BinaryModeTest, LargeInputThroughAPipeGivesEveryLine) {
  // More input and output than a pipe holds, so reading and writing must
  // interleave.
  std::string input = "200000\n";
  for (int i = 0; i < 100000; ++i) {
    // The price cycles of 7 and 5 mix trades with resting orders. The first pair leaves 1 at 100,
    // so the second BUY takes that 1 and then 1 at 101.
    input +=
        "SELL 3 " + std::to_string(100 + i % 7) + "\nBUY 2 " + std::to_string(100 + i % 5) + "\n";
  }
  const RunResult r = run_child(MATCHER_BINARY, input, setup());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  size_t quotes = 0;
  for (size_t pos = 0; (pos = r.out.find("QUOTE", pos)) != std::string::npos; ++pos) ++quotes;
  // One quote line for each of the 200000 messages, whether it traded or not.
  EXPECT_EQ(quotes, 200000u);
  EXPECT_EQ(r.out.back(), '\n');
  // The same bytes as a write per line.
  EXPECT_EQ(r.out, run_child(MATCHER_BINARY, input).out);
}

}  // namespace
