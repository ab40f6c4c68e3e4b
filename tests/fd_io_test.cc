// How the program's reads and writes meet the system: every retry and
// failure path of FdSource and FdSink, a write per line and in blocks,
// driven through the whole run by a scripted SystemIo.
#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "io/fd_sink.h"
#include "report/report.h"
#include "scripted_io.h"
#include "scripted_run.h"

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
      // What the descriptor took of a line before it failed stays; the
      // rest of the line does not follow.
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
    // A case that scripts no write of the report reads the same in every
    // mode; the others count writes of single lines.
    for (const WriteMode& mode : kWriteModes) {
      if (mode.block_bytes != 0 && !c.writes.empty()) continue;
      SCOPED_TRACE(mode.name);
      ScriptedIo io(kFive);
      io.scripts[0] = c.reads;
      io.scripts[1] = c.writes;
      io.wait_script = c.waits;
      EXPECT_EQ(run_scripted(io, mode.block_bytes), c.status);
      EXPECT_EQ(io.out, c.out);
      EXPECT_EQ(io.err, c.err);
      // A diagnostic of a failure comes after every line written before it.
      EXPECT_EQ(io.merged, c.out + c.err);
      EXPECT_EQ(io.waits, c.waited);
      EXPECT_EQ(io.busy_retries, 0);
    }
  }
}

// The five messages' report (lines of 18, 18, 12, 12, 18, 20 and 22 bytes)
// in blocks of 40 bytes: lines 1-2, written when line 3 (message 3) does
// not fit; lines 3-4, when line 5 (message 3) does not; lines 5-6, when line
// 7 (message 5) does not; and line 7, written at the end.
TEST(FdIoTest, EveryPathOfWritingInBlocks) {
  const std::string all = first_lines(7);
  auto cannot_write = [](int message, const char* what) {
    return "matcher: message " + std::to_string(message) +
           ": cannot write standard output: " + what + "\n";
  };
  const Case cases[] = {
      {"every write takes one byte", {}, repeat(1, 200), {}, all, "", 0},
      {"short writes inside a block", {}, {kAll, 7, 1, 30}, {}, all, "", 0},
      {"interrupted writes", {}, {-EINTR, kAll, -EINTR, 5, -EINTR}, {}, all, "", 0},
      {"a full output is waited on",
       {},
       {-EAGAIN, kAll, 3, -EAGAIN},
       {},
       all,
       "",
       0,
       {{1, POLLOUT}, {1, POLLOUT}}},
      {"the first block fails", {}, {-EPIPE}, {}, "", cannot_write(3, "Broken pipe"), 1},
      // What the descriptor took of a line before it failed stays; the
      // rest of the line does not follow.
      {"a failure after a short write",
       {},
       {kAll, kAll, 10, -EIO},
       {},
       first_lines(4) + "QUOTE 0 0 ",
       cannot_write(5, "Input/output error"),
       1},
      {"the last block fails, named by the last message",
       {},
       {kAll, kAll, kAll, -ENOSPC},
       {},
       first_lines(6),
       cannot_write(5, "No space left on device"),
       1},
      {"a wait that fails",
       {},
       {kAll, -EAGAIN},
       {-EBADF},
       first_lines(2),
       cannot_write(3, "Bad file descriptor"),
       1,
       {{1, POLLOUT}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedIo io(kFive);
    io.scripts[1] = c.writes;
    io.wait_script = c.waits;
    EXPECT_EQ(run_scripted(io, 40), c.status);
    EXPECT_EQ(io.out, c.out);
    EXPECT_EQ(io.err, c.err);
    EXPECT_EQ(io.merged, c.out + c.err);
    EXPECT_EQ(io.waits, c.waited);
    EXPECT_EQ(io.busy_retries, 0);
  }
}

// Lines of every length from 1 byte to past the block's size, each of its
// own bytes, gathered in a block of 100: every byte arrives in order, each
// write ends at a line's end and is at most a block, but for a line larger
// than the block, which is a write of its own.
TEST(FdIoTest, LinesOfEveryLengthAreGatheredWhole) {
  constexpr size_t kBlock = 100;
  ScriptedIo io("");
  BasicFdSink<ScriptedIo> sink(1, io);
  char block[kBlock];
  sink.gather_in(block);
  std::string expected;
  std::vector<size_t> line_ends;
  for (size_t size = 1; size <= kBlock + 30; ++size) {
    std::string line;
    for (size_t i = 0; i + 1 < size; ++i) line += static_cast<char>('!' + (size * 7 + i) % 90);
    line += '\n';
    sink.put(line);
    expected += line;
    line_ends.push_back(expected.size());
  }
  sink.flush();
  EXPECT_FALSE(sink.failed());
  EXPECT_EQ(io.out, expected);
  size_t written = 0;
  for (const size_t size : io.write_sizes[1]) {
    const auto line_end = std::find(line_ends.begin(), line_ends.end(), written + size);
    ASSERT_NE(line_end, line_ends.end()) << "a write ends inside a line, at " << written + size;
    // Larger than a block only as a line of its own.
    if (size > kBlock) {
      EXPECT_EQ(*line_end - *(line_end - 1), size);
    }
    written += size;
  }
  EXPECT_EQ(written, expected.size());
  EXPECT_EQ(io.write_sizes[1].back(), kBlock + 30);
}

TEST(FdIoTest, DiagnosticsComeBeforeTheirQuoteLine) {
  for (const WriteMode& mode : kWriteModes) {
    SCOPED_TRACE(mode.name);
    ScriptedIo io("3 BUY 5 x SELL 2 7 CANCEL");
    EXPECT_EQ(run_scripted(io, mode.block_bytes), 0);
    EXPECT_EQ(io.merged,
              "matcher: message 1: BUY ignored: price \"x\" is not an integer from -2147483648 "
              "to 2147483647\n"
              "QUOTE 0 0 - 0 99999\n"
              "QUOTE 0 0 - 2 7\n"
              "matcher: message 3: CANCEL ignored: message number missing at end of input\n"
              "QUOTE 0 0 - 2 7\n");
  }
}

TEST(FdIoTest, ADiagnosticThatCannotBeWrittenChangesNothing) {
  for (const WriteMode& mode : kWriteModes) {
    SCOPED_TRACE(mode.name);
    for (const ssize_t error : {-EIO, -EPIPE, -EAGAIN}) {
      SCOPED_TRACE(error);
      ScriptedIo io("2 BUY 5 x SELL 2 7");
      io.scripts[2] = {error};
      io.wait_script = {-EIO};
      EXPECT_EQ(run_scripted(io, mode.block_bytes), 0);
      EXPECT_EQ(io.out, "QUOTE 0 0 - 0 99999\nQUOTE 0 0 - 2 7\n");
      EXPECT_EQ(io.err, "");
    }
  }
}

// `messages` messages that sell, buy and cancel in turn: trades, rests and
// a QUOTE line each, and no diagnostic.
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

constexpr int kBusyMessages = 20000;

// The number of the message whose lines go on at byte `at` of `report`:
// one more than the QUOTE lines before it; the last message at its end.
int message_at(const std::string& report, size_t at, int messages) {
  int quotes = 0;
  for (size_t pos = 0; (pos = report.find("QUOTE", pos)) < at; ++pos) ++quotes;
  return std::min(quotes + 1, messages);
}

TEST(FdIoTest, AReportIsWrittenAWritePerLineOrAWritePerBlock) {
  const std::string input = busy_input(kBusyMessages);
  ScriptedIo lines(input);
  ASSERT_EQ(run_scripted(lines, 0), 0);
  const std::string& report = lines.out;
  EXPECT_EQ(lines.write_sizes[1].size(),
            static_cast<size_t>(std::count(report.begin(), report.end(), '\n')));

  ScriptedIo blocks(input);
  ASSERT_EQ(run_scripted(blocks, kReportBlockBytes), 0);
  EXPECT_EQ(blocks.out, report);
  EXPECT_EQ(blocks.err, "");
  const std::vector<size_t>& sizes = blocks.write_sizes[1];
  ASSERT_GE(report.size(), 5 * kReportBlockBytes);
  // Every block but the last was written when the next line would not fit.
  EXPECT_GE(sizes.size(), (report.size() + kReportBlockBytes - 1) / kReportBlockBytes);
  EXPECT_LE(sizes.size(), report.size() / (kReportBlockBytes - kMaxLineBytes) + 1);
  size_t at = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(sizes[i], kReportBlockBytes);
    if (i + 1 < sizes.size()) {
      EXPECT_GT(sizes[i], kReportBlockBytes - kMaxLineBytes);
    }
    at += sizes[i];
    ASSERT_LE(at, report.size());
    EXPECT_EQ(report[at - 1], '\n');  // blocks end at line ends
  }
  EXPECT_EQ(at, report.size());
}

TEST(FdIoTest, AWriteThatFailsAtAnyBlockEndsTheRunThere) {
  const std::string input = busy_input(kBusyMessages);
  ScriptedIo clean(input);
  ASSERT_EQ(run_scripted(clean, kReportBlockBytes), 0);
  const std::string& report = clean.out;
  const std::vector<size_t>& blocks = clean.write_sizes[1];
  ASSERT_GE(blocks.size(), 5u);
  const int errors[] = {EIO, ENOSPC, EPIPE};
  size_t before = 0;  // what the blocks before the failing one hold
  for (size_t k = 1; k <= blocks.size(); ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    const int error = errors[k % 3];
    ScriptedIo io(input);
    io.scripts[1] = repeat(kAll, k - 1);
    io.scripts[1].push_back(-error);
    EXPECT_EQ(run_scripted(io, kReportBlockBytes), 1);
    EXPECT_EQ(io.out, report.substr(0, before));
    // The failing write was the k-th block, and nothing was written after it.
    EXPECT_EQ(io.write_sizes[1], std::vector<size_t>(blocks.begin(), blocks.begin() + k));
    const int message = message_at(report, before + blocks[k - 1], kBusyMessages);
    EXPECT_EQ(io.err, "matcher: message " + std::to_string(message) +
                          ": cannot write standard output: " + std::strerror(error) + "\n");
    EXPECT_EQ(io.merged, io.out + io.err);
    before += blocks[k - 1];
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
    // Reading is the same whichever way the report is written.
    for (const WriteMode& mode : kWriteModes) {
      SCOPED_TRACE(mode.name);
      ScriptedIo io("3 BUY " + std::string(length, '7') + " 5" + tail);
      // The first read ends with the long token, so that it is carried on.
      io.scripts[0] = {static_cast<ssize_t>(6 + length), 1000, kAll, 3, kAll};
      EXPECT_EQ(run_scripted(io, mode.block_bytes), 0);
      EXPECT_EQ(io.out, want);
      EXPECT_EQ(io.err.find("matcher: message 1: BUY ignored: quantity \"7777"), 0u) << io.err;
      ASSERT_GT(io.read_sizes.size(), 5u);
      for (const size_t size : io.read_sizes) EXPECT_EQ(size, size_t{64} << 10);
    }
  }
}

}  // namespace
