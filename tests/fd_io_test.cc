// How the program's reads and writes meet the system: every retry and
// failure path of FdSource and FdSink, driven through the whole run by a
// scripted SystemIo.
#include <poll.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "io/fd_sink.h"
#include "io/fd_source.h"
#include "message_loop.h"
#include "scripted_io.h"

namespace {

constexpr ssize_t kAll = ScriptedIo::kAll;

const std::string kFive = "5\nSELL 5 101\nSELL 3 101\nBUY 6 102\nCANCEL 2\nBUY 1 100\n";
const std::string kLines[] = {
    "QUOTE 0 0 - 5 101\n", "QUOTE 0 0 - 8 101\n",   "TRADE 5 101\n",          "TRADE 1 101\n",
    "QUOTE 0 0 - 2 101\n", "QUOTE 0 0 - 0 99999\n", "QUOTE 1 100 - 0 99999\n"};

std::string first_lines(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += kLines[i];
  return text;
}

int run(ScriptedIo& io) {
  BasicFdSource<ScriptedIo> in(0, io);
  BasicFdSink<ScriptedIo> out(1, io);
  BasicFdSink<ScriptedIo> err(2, io, /*mute_sigpipe=*/true);
  Session session;
  return run_matcher(session, in, out, err);
}

ScriptedIo::Script repeat(ssize_t step, size_t times) {
  return ScriptedIo::Script(times, step);
}

struct Case {
  const char* name;
  ScriptedIo::Script reads;
  ScriptedIo::Script writes;  // of standard output
  ScriptedIo::Script waits;
  std::string out;
  std::string err;
  int status;
  std::vector<std::pair<int, short>> waited = {};
};

TEST(FdIoTest, EveryPathOfReadingAndWriting) {
  const std::string all = first_lines(7);
  auto cannot_write = [](int message, const char* what) {
    return "matcher: message " + std::to_string(message) +
           ": cannot write standard output: " + what + "\n";
  };
  const Case cases[] = {
      {"every write takes one byte", {}, repeat(1, 200), {}, all, "", 0},
      {"a short write, then the rest", {}, {3}, {}, all, "", 0},
      {"short writes inside one line", {}, {kAll, kAll, 2, 1, 5}, {}, all, "", 0},
      {"interrupted writes", {}, {-EINTR, kAll, -EINTR, -EINTR, 4, -EINTR}, {}, all, "", 0},
      {"a full output is waited on",
       {},
       {kAll, -EAGAIN, kAll, 6, -EAGAIN},
       {},
       all,
       "",
       0,
       {{1, POLLOUT}, {1, POLLOUT}}},
      {"an interrupted wait is waited again", {}, {-EAGAIN}, {-EINTR}, all, "", 0, {{1, POLLOUT}}},
      {"EIO ends the run at once",
       {},
       {kAll, kAll, -EIO},
       {},
       first_lines(2),
       cannot_write(3, "Input/output error"),
       1},
      {"so does ENOSPC",
       {},
       {kAll, -ENOSPC},
       {},
       first_lines(1),
       cannot_write(2, "No space left on device"),
       1},
      {"so does EPIPE", {}, {-EPIPE}, {}, "", cannot_write(1, "Broken pipe"), 1},
      {"a failure after a short write",
       {},
       {kAll, kAll, 4, -EIO},
       {},
       first_lines(2) + "TRAD",
       cannot_write(3, "Input/output error"),
       1},
      {"a failure after an interrupted write",
       {},
       {kAll, -EINTR, -EIO},
       {},
       first_lines(1),
       cannot_write(2, "Input/output error"),
       1},
      {"a write that takes nothing", {}, {0}, {}, "", cannot_write(1, "Input/output error"), 1},
      {"a wait that fails",
       {},
       {-EAGAIN},
       {-EBADF},
       "",
       cannot_write(1, "Bad file descriptor"),
       1,
       {{1, POLLOUT}}},
      {"one byte per read", repeat(1, 200), {}, {}, all, "", 0},
      {"interrupted reads", {-EINTR, 5, -EINTR, -EINTR, 9, -EINTR}, {}, {}, all, "", 0},
      {"an empty input is waited on",
       {-EAGAIN, 7, -EAGAIN},
       {},
       {},
       all,
       "",
       0,
       {{0, POLLIN}, {0, POLLIN}}},
      {"a read that fails before the count",
       {-EIO},
       {},
       {},
       "",
       "matcher: cannot read standard input: Input/output error\n",
       1},
      {"a read that fails inside a message",
       {14, -EIO},
       {},
       {},
       first_lines(1),
       "matcher: message 2: cannot read standard input: Input/output error\n",
       1},
      {"an interrupted wait for input is waited again",
       {-EAGAIN},
       {},
       {-EINTR},
       all,
       "",
       0,
       {{0, POLLIN}}},
      {"a wait for input that fails",
       {-EAGAIN},
       {},
       {-EBADF},
       "",
       "matcher: cannot read standard input: Bad file descriptor\n",
       1,
       {{0, POLLIN}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedIo io(kFive);
    io.scripts[0] = c.reads;
    io.scripts[1] = c.writes;
    io.wait_script = c.waits;
    EXPECT_EQ(run(io), c.status);
    EXPECT_EQ(io.out, c.out);
    EXPECT_EQ(io.err, c.err);
    // A diagnostic of a failure comes after every line written before it.
    EXPECT_EQ(io.merged, c.out + c.err);
    EXPECT_EQ(io.waits, c.waited);
    EXPECT_EQ(io.busy_retries, 0);
  }
}

TEST(FdIoTest, DiagnosticsComeBeforeTheirQuoteLine) {
  ScriptedIo io("3 BUY 5 x SELL 2 7 CANCEL");
  EXPECT_EQ(run(io), 0);
  EXPECT_EQ(io.merged,
            "matcher: message 1: BUY ignored: price \"x\" is not an integer from -2147483648 to "
            "2147483647\n"
            "QUOTE 0 0 - 0 99999\n"
            "QUOTE 0 0 - 2 7\n"
            "matcher: message 3: CANCEL ignored: message number missing at end of input\n"
            "QUOTE 0 0 - 2 7\n");
}

TEST(FdIoTest, ADiagnosticThatCannotBeWrittenChangesNothing) {
  for (const ssize_t error : {-EIO, -EPIPE, -EAGAIN}) {
    SCOPED_TRACE(error);
    ScriptedIo io("2 BUY 5 x SELL 2 7");
    io.scripts[2] = {error};
    io.wait_script = {-EIO};
    EXPECT_EQ(run(io), 0);
    EXPECT_EQ(io.out, "QUOTE 0 0 - 0 99999\nQUOTE 0 0 - 2 7\n");
    EXPECT_EQ(io.err, "");
  }
}

TEST(FdIoTest, InputIsReadInBlocksOf64KiB) {
  // Enough input for several blocks, and tokens carried over the seams
  // between reads: one of the longest length that is carried whole, one
  // just longer, which is not, and one far longer.
  const std::string tail = " BUY 1 2 " + std::string(200000, ' ') + "SELL 1 2";
  const std::string want =
      "QUOTE 0 0 - 0 99999\nQUOTE 1 2 - 0 99999\nTRADE 1 2\nQUOTE 0 0 - 0 99999\n";
  for (const size_t length : {kMaxTokenLength, kMaxTokenLength + 1, size_t{100000}}) {
    SCOPED_TRACE(length);
    ScriptedIo io("3 BUY " + std::string(length, '7') + " 5" + tail);
    // The first read ends with the long token, so that it is carried on.
    io.scripts[0] = {static_cast<ssize_t>(6 + length), 1000, kAll, 3, kAll};
    EXPECT_EQ(run(io), 0);
    EXPECT_EQ(io.out, want);
    EXPECT_EQ(io.err.find("matcher: message 1: BUY ignored: quantity \"7777"), 0u) << io.err;
    ASSERT_GT(io.read_sizes.size(), 5u);
    for (const size_t size : io.read_sizes) EXPECT_EQ(size, size_t{64} << 10);
  }
}

}  // namespace
