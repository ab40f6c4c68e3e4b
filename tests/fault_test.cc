// Faults around the process: its streams failing, closing, blocking or
// carrying hostile bytes. Each test runs the real binary, in each output
// mode, and sets the child's SIGPIPE disposition explicitly.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "output_modes.h"
#include "subprocess.h"
#include "temp_dir.h"

namespace {

// A run with some trades and rests, and its report from a plain pipe.
std::string busy_input(int messages) {
  std::string in = std::to_string(messages) + "\n";
  for (int i = 0; i < messages; ++i) {
    in += (i % 3 == 0 ? "SELL " : i % 3 == 1 ? "BUY " : "CANCEL ");
    in += std::to_string(i % 3 == 2 ? i - 1 : 1 + i % 9);
    if (i % 3 != 2) in += " " + std::to_string(100 + i % 11);
    in += '\n';
  }
  return in;
}

// The report for `input` read from a plain file, a write per line: the
// bytes that every output mode must give.
std::string report_from_file(const TempDir& dir, const std::string& input) {
  ChildSetup plain;
  plain.stdin_path = dir.write("plain.txt", input);
  const RunResult r = run_child(MATCHER_BINARY, "", plain);
  EXPECT_EQ(r.exit_code, 0);
  return r.out;
}

bool printable_lines(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); });
}

class FaultTest : public testing::TestWithParam<OutputMode> {
 protected:
  // A child set up as the test says, in the test's output mode.
  ChildSetup setup() const {
    ChildSetup setup;
    setup.args = GetParam().args;
    return setup;
  }
};

INSTANTIATE_TEST_SUITE_P(Modes, FaultTest, testing::ValuesIn(kOutputModes), output_mode_name);

TEST_P(FaultTest, StandardOutputOnDevFull) {
  for (bool ignore : {false, true}) {
    ChildSetup setup = this->setup();
    setup.ignore_sigpipe = ignore;
    setup.stdout_path = "/dev/full";
    const RunResult r = run_child(MATCHER_BINARY, "2 BUY 1 1 SELL 1 2\n", setup);
    EXPECT_EQ(r.exit_code, 1);
    // A write per line fails at the first line; a block, at the end.
    const char* const message = GetParam().args.empty() ? "1" : "2";
    EXPECT_EQ(r.err, std::string("matcher: message ") + message +
                         ": cannot write standard output: No space left on device\n");
  }
}

TEST_P(FaultTest, DiagnosticsThatCannotBeWrittenChangeNothing) {
  const std::string input = "3 BUY x 1 SELL 2 5 CANCEL\n";
  const std::string report = "QUOTE 0 0 - 0 99999\nQUOTE 0 0 - 2 5\nQUOTE 0 0 - 2 5\n";
  ChildSetup full = setup();
  full.stderr_path = "/dev/full";
  ChildSetup no_reader = setup();  // SIGPIPE at its default
  no_reader.drop_stderr_reader = true;
  for (const ChildSetup& setup : {full, no_reader}) {
    const RunResult r = run_child(MATCHER_BINARY, input, setup);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, report);
  }
}

TEST_P(FaultTest, StandardOutputClosed) {
  ChildSetup setup = this->setup();
  setup.close_stdout = true;
  RunResult r = run_child(MATCHER_BINARY, "1 BUY 1 1\n", setup);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(count_lines(r.err), 1u);
  EXPECT_NE(r.err.find("cannot write standard output: Bad file descriptor"), std::string::npos)
      << r.err;
  // Nothing to write, nothing to fail.
  r = run_child(MATCHER_BINARY, "0\n", setup);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
}

TEST_P(FaultTest, StandardInputADirectoryOrClosed) {
  TempDir dir;
  ChildSetup as_dir = setup();
  as_dir.stdin_path = dir.path().string();
  RunResult r = run_child(MATCHER_BINARY, "", as_dir);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot read standard input: Is a directory"), std::string::npos) << r.err;
  EXPECT_EQ(count_lines(r.err), 1u);

  ChildSetup closed = setup();
  closed.close_stdin = true;
  r = run_child(MATCHER_BINARY, "", closed);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("cannot read standard input: Bad file descriptor"), std::string::npos)
      << r.err;
}

TEST_P(FaultTest, ReaderOfStandardOutputGoesAway) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "SIGPIPE ignored" : "SIGPIPE default");
    ChildSetup setup = this->setup();
    setup.ignore_sigpipe = ignore;
    Child child(MATCHER_BINARY, setup);
    ASSERT_TRUE(child.send("2147483647\nBUY 4 10\n"));
    child.close_input();  // from here on, every message is empty
    EXPECT_EQ(child.read_lines(3),
              "QUOTE 4 10 - 0 99999\nQUOTE 4 10 - 0 99999\nQUOTE 4 10 - 0 99999\n");
    child.close_output();
    const RunResult r = child.finish();
    if (ignore) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(count_lines(r.err), 1u);
      EXPECT_NE(r.err.find("cannot write standard output: Broken pipe"), std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.signal, SIGPIPE);
    }
  }
}

TEST_P(FaultTest, NonBlockingOutputIntoASlowReaderLosesNothing) {
  TempDir dir;
  const std::string input = busy_input(60000);
  const std::string want = report_from_file(dir, input);

  ChildSetup setup = this->setup();
  setup.stdin_path = dir.write("in.txt", input);
  setup.nonblocking_stdout = true;
  Child child(MATCHER_BINARY, setup);
  // Let the pipe fill up and the matcher find it full before reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string got = child.read_lines(10);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const RunResult r = child.finish();
  got += r.out;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(got, want);
}

TEST_P(FaultTest, NonBlockingInputInSmallPiecesGivesTheSameReport) {
  TempDir dir;
  // Small enough that the input fits the pipe while the report is unread.
  const std::string input = busy_input(3000);
  const std::string want = report_from_file(dir, input);

  ChildSetup setup = this->setup();
  setup.nonblocking_stdin = true;
  Child child(MATCHER_BINARY, setup);
  for (size_t pos = 0; pos < input.size(); pos += 97) {
    ASSERT_TRUE(child.send(input.substr(pos, 97)));
    if (pos % 9700 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const RunResult r = child.finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, want);
}

TEST_P(FaultTest, ATokenOfHundredsOfMebibytes) {
  Child child(MATCHER_BINARY, setup());
  ASSERT_TRUE(child.send("3 BUY "));
  const std::string chunk(size_t{1} << 20, '9');
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(child.send(chunk));
  ASSERT_TRUE(child.send(" 5 SELL 2 7\n"));
  const RunResult r = child.finish();
  EXPECT_EQ(r.exit_code, 0);
  // The BUY takes the token and 5 as its fields and is rejected.
  EXPECT_EQ(r.out, "QUOTE 0 0 - 0 99999\nQUOTE 0 0 - 2 7\nQUOTE 0 0 - 2 7\n");
  EXPECT_EQ(count_lines(r.err), 1u) << r.err.substr(0, 300);
  EXPECT_NE(r.err.find("quantity \"99999999999999999999999999999999...\" (314572800 bytes)"),
            std::string::npos)
      << r.err.substr(0, 300);
  EXPECT_LT(r.err.size(), 400u);
}

TEST_P(FaultTest, HostileBytesNeverReachTheTerminalRaw) {
  const std::string input = std::string("5 BUY \x1b]0;pwned\x07 5 SELL 1 ") +
                            std::string("\0\xff\xc3\xa9\r\x1b[2J", 9) + " CANCEL \x9b" +
                            "31m BUY 1 \x7f\n";
  const RunResult r = run_child(MATCHER_BINARY, input, setup());
  EXPECT_EQ(r.exit_code, 0);
  // Every message is read and all but "\x1b[2J", a message of its own, are
  // rejected.
  EXPECT_EQ(count_lines(r.err), 4u) << r.err;
  EXPECT_TRUE(printable_lines(r.err)) << r.err;
  EXPECT_NE(r.err.find("\\x1b]0;pwned\\x07"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\\x00\\xff\\xc3\\xa9"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"\\x9b31m\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("message 5: BUY ignored: price \"\\x7f\""), std::string::npos) << r.err;
  EXPECT_EQ(count_lines(r.out), 5u);
}

TEST_P(FaultTest, AHugeCountStartsAtOnce) {
  ChildSetup setup = this->setup();  // SIGPIPE at its default ends the run when we stop reading
  Child child(MATCHER_BINARY, setup);
  ASSERT_TRUE(child.send("2147483647\nSELL 5 10\nBUY 2 10\n"));
  child.close_input();
  EXPECT_EQ(child.read_lines(4),
            "QUOTE 0 0 - 5 10\nTRADE 2 10\nQUOTE 0 0 - 3 10\nQUOTE 0 0 - 3 10\n");
  child.close_output();
  const RunResult r = child.finish();
  EXPECT_EQ(r.signal, SIGPIPE);
}

}  // namespace
