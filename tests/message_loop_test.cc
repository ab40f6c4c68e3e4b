#include "message_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "memory_run.h"
#include "scripted_run.h"

namespace {

const char kEmpty[] = "QUOTE 0 0 - 0 99999\n";

// The ways the loop may read: never ahead, ahead from the first message,
// and ahead once a side holds two levels, which it asks where the one pass
// over the window fails, so that input in small pieces switches mid-run.
const struct Lookahead {
  const char* name;
  size_t prefetch_from_levels;
} kLookaheads[] = {
    {"not reading ahead", SIZE_MAX},
    {"reading ahead", 0},
    {"reading ahead from two levels", 2},
};

struct Case {
  const char* name;
  std::string input;
  std::string out;
  // One entry per diagnostic line: a piece of text the line must contain.
  std::vector<std::string> err = {};
  int status = 0;
};

const Case kCases[] = {
    {"a typical message", "3 SELL 4 99 SELL 7 101 BUY 10 100",
     "QUOTE 0 0 - 4 99\nQUOTE 0 0 - 4 99\nTRADE 4 99\nQUOTE 6 100 - 7 101\n"},
    {"five messages with a cancel", "5\nSELL 5 101\nSELL 3 101\nBUY 6 102\nCANCEL 2\nBUY 1 100\n",
     "QUOTE 0 0 - 5 101\nQUOTE 0 0 - 8 101\nTRADE 5 101\nTRADE 1 101\nQUOTE 0 0 - 2 101\n"
     "QUOTE 0 0 - 0 99999\nQUOTE 1 100 - 0 99999\n"},
    {"message numbers count every message", "3 BUY 5 10 CANCEL 1 CANCEL 1",
     "QUOTE 5 10 - 0 99999\n" + std::string(kEmpty) + kEmpty},
    {"unrecognised tokens are one message each", "4 HOLD 5 7 buy",
     std::string(kEmpty) + kEmpty + kEmpty + kEmpty},
    {"keywords are case-sensitive whole tokens", "3 buy 5 10 BUYS",
     std::string(kEmpty) + kEmpty + kEmpty},
    {"keywords with more bytes are no keywords", "8 BUYS 5 10 SELL\x01 5 10 CANCELS 1",
     std::string(kEmpty) + kEmpty + kEmpty + kEmpty + kEmpty + kEmpty + kEmpty + kEmpty},
    {"a number of the longest token's length",
     "2 SELL " + std::string(kMaxTokenLength - 1, '0') + "7 5 BUY 1 " +
         std::string(kMaxTokenLength - 1, '0') + "5\n",
     "QUOTE 0 0 - 7 5\nTRADE 1 5\nQUOTE 0 0 - 6 5\n"},
    {"a number one byte longer",
     "1 SELL " + std::string(kMaxTokenLength, '0') + "7 5",
     kEmpty,
     {"message 1: SELL ignored: quantity \"0000"}},
    {"a message may span lines", "1\nBUY\n5\n\n10", "QUOTE 5 10 - 0 99999\n"},
    {"messages past the count are never read", "1 BUY 5 10 SELL 5 10 garbage",
     "QUOTE 5 10 - 0 99999\n"},
    {"input ending early leaves empty messages", "3 SELL 2 9",
     "QUOTE 0 0 - 2 9\nQUOTE 0 0 - 2 9\nQUOTE 0 0 - 2 9\n"},
    {"a count of zero", "0 BUY 1 1", ""},
    {"a negative count", "-3 BUY 1 1", ""},
    {"no input at all", "", ""},
    {"blank input", " \n\t", ""},
    {"a count with a plus sign", "+1 BUY 1 1", "QUOTE 1 1 - 0 99999\n"},
    {"a malformed count", "1e3 BUY 1 1", "", {"count \"1e3\" is not an integer"}, 1},
    {"a count out of range", "2147483648", "", {"count \"2147483648\""}, 1},
    {"a count that is a keyword", "BUY 1 1", "", {"count \"BUY\""}, 1},
    {"a malformed quantity is consumed and the price still read",
     "2 BUY x 10 SELL 1 10",
     std::string(kEmpty) + "QUOTE 0 0 - 1 10\n",
     {"message 1: BUY ignored: quantity \"x\" is not an integer"}},
    {"both fields malformed: one line naming both",
     "1 SELL 10.5 1e3",
     kEmpty,
     {"message 1: SELL ignored: quantity \"10.5\" is not an integer from -2147483648 to "
      "2147483647; price \"1e3\" is not"}},
    {"a keyword in a field begins the next message",
     "2 BUY 5 SELL 3 4",
     std::string(kEmpty) + "QUOTE 0 0 - 3 4\n",
     {"message 1: BUY ignored: price missing before \"SELL\""}},
    {"a keyword as the first field",
     "2 CANCEL BUY 3 4",
     std::string(kEmpty) + "QUOTE 3 4 - 0 99999\n",
     {"message 1: CANCEL ignored: message number missing before \"BUY\""}},
    {"input ending inside a message",
     "3 BUY 5",
     std::string(kEmpty) + kEmpty + kEmpty,
     {"message 1: BUY ignored: price missing at end of input"}},
    {"a rejected order leaves its slot unwritten",
     "3 BUY 5 x CANCEL 1 SELL 5 1",
     std::string(kEmpty) + kEmpty + "QUOTE 0 0 - 5 1\n",
     {"message 1: BUY ignored: price \"x\""}},
    {"cancels naming no earlier accepted order do nothing, silently",
     "9 BUY 5 10 HOLD CANCEL 0 CANCEL -1 CANCEL 5 CANCEL 9 CANCEL 2 CANCEL 3 CANCEL -2147483648",
     "QUOTE 5 10 - 0 99999\nQUOTE 5 10 - 0 99999\nQUOTE 5 10 - 0 99999\nQUOTE 5 10 - 0 99999\n"
     "QUOTE 5 10 - 0 99999\nQUOTE 5 10 - 0 99999\nQUOTE 5 10 - 0 99999\nQUOTE 5 10 - 0 99999\n"
     "QUOTE 5 10 - 0 99999\n"},
    {"a cancel naming itself", "1 CANCEL 1", kEmpty},
    {"zero and negative quantities are accepted silently and never rest",
     "3 BUY 0 10 SELL -4 10 CANCEL 2", std::string(kEmpty) + kEmpty + kEmpty},
    {"a cancel of a negative order leaves the level alone", "3 BUY 5 10 BUY -3 10 CANCEL 2",
     "QUOTE 5 10 - 0 99999\nQUOTE 5 10 - 0 99999\nQUOTE 5 10 - 0 99999\n"},
    // 100 and 36 share a slot of the buy side's cache of recent levels, so
    // the third order finds the best level through the index.
    {"a rest at the best level that the cache let go of shows in the quote",
     "3 BUY 5 100 BUY 3 36 BUY 2 100",
     "QUOTE 5 100 - 0 99999\nQUOTE 5 100 - 0 99999\nQUOTE 7 100 - 0 99999\n"},
    {"a rest that opens a level behind the best leaves the quote",
     "3 SELL 5 100 SELL 3 101 BUY 1 90",
     "QUOTE 0 0 - 5 100\nQUOTE 0 0 - 5 100\nQUOTE 1 90 - 5 100\n"},
    {"cancels of the best bid and of an ask just above it",
     "4 BUY 3 100 SELL 2 101 CANCEL 1 CANCEL 2",
     "QUOTE 3 100 - 0 99999\nQUOTE 3 100 - 2 101\nQUOTE 0 0 - 2 101\n" + std::string(kEmpty)},
    {"level totals beyond 32 bits", "2 SELL 2147483647 5 SELL 2147483647 5",
     "QUOTE 0 0 - 2147483647 5\nQUOTE 0 0 - 4294967294 5\n"},
    {"signs and leading zeros in fields", "2 BUY +007 -3 SELL 2 -0003",
     "QUOTE 7 -3 - 0 99999\nTRADE 2 -3\nQUOTE 5 -3 - 0 99999\n"},
    {"a malformed message right after a good one",
     "3 BUY 5 10 SELL x 11 SELL 2 9",
     "QUOTE 5 10 - 0 99999\nQUOTE 5 10 - 0 99999\nTRADE 2 10\nQUOTE 3 10 - 0 99999\n",
     {"message 2: SELL ignored: quantity \"x\""}},
    {"a malformed message past the count is never read", "2 BUY 5 10 SELL 1 11 SELL x 12",
     "QUOTE 5 10 - 0 99999\nQUOTE 5 10 - 1 11\n"},
    {"levels opened behind the best, one cancelled, then crossed",
     "6 SELL 1 100 SELL 1 101 SELL 1 102 CANCEL 2 BUY 2 101 SELL 1 99",
     "QUOTE 0 0 - 1 100\nQUOTE 0 0 - 1 100\nQUOTE 0 0 - 1 100\nQUOTE 0 0 - 1 100\n"
     "TRADE 1 100\nQUOTE 1 101 - 1 102\nTRADE 1 101\nQUOTE 0 0 - 1 102\n"},
    {"control bytes in a field are shown escaped",
     "1 BUY \x1b[31m\x07 5",
     kEmpty,
     {"quantity \"\\x1b[31m\\x07\" is not"}},
};

// Whole diagnostic lines, for the cases where a line that only began right
// could still be wrong: a field read past the keyword that ends its message
// names every field missing, and a count read on the wrong side of its
// range runs silently.
TEST(MessageLoopTest, DiagnosticsAreWholeLines) {
  const struct {
    const char* input;
    const char* out;
    const char* line;
    int status;
  } cases[] = {
      {"1 BUY SELL", "QUOTE 0 0 - 0 99999\n",
       "matcher: message 1: BUY ignored: quantity missing before \"SELL\"\n", 0},
      {"1 SELL 5 CANCEL", "QUOTE 0 0 - 0 99999\n",
       "matcher: message 1: SELL ignored: price missing before \"CANCEL\"\n", 0},
      {"1 CANCEL BUY", "QUOTE 0 0 - 0 99999\n",
       "matcher: message 1: CANCEL ignored: message number missing before \"BUY\"\n", 0},
      {"+2147483648 BUY 1 1", "",
       "matcher: the message count \"+2147483648\" is not an integer from -2147483648 to "
       "2147483647\n",
       1},
      {"1 BUY +2147483648 5", "QUOTE 0 0 - 0 99999\n",
       "matcher: message 1: BUY ignored: quantity \"+2147483648\" is not an integer from "
       "-2147483648 to 2147483647\n",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    for (const Lookahead& lookahead : kLookaheads) {
      SCOPED_TRACE(lookahead.name);
      for (size_t piece : {size_t{1}, static_cast<size_t>(-1)}) {
        const RunOutput r =
            run_in_memory(c.input, piece, static_cast<size_t>(-1), lookahead.prefetch_from_levels);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, std::vector<std::string>{c.line});
      }
    }
  }
}

TEST(MessageLoopTest, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const Lookahead& lookahead : kLookaheads) {
      SCOPED_TRACE(lookahead.name);
      for (size_t piece : {size_t{1}, size_t{7}, static_cast<size_t>(-1)}) {
        const RunOutput r =
            run_in_memory(c.input, piece, static_cast<size_t>(-1), lookahead.prefetch_from_levels);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        ASSERT_EQ(r.err.size(), c.err.size());
        for (size_t i = 0; i < c.err.size(); ++i) {
          EXPECT_NE(r.err[i].find(c.err[i]), std::string::npos) << r.err[i];
          EXPECT_EQ(r.err[i].back(), '\n');
          EXPECT_EQ(r.err[i].find('\n'), r.err[i].size() - 1);
        }
      }
    }
  }
}

// Reading ahead changes nothing that can be seen: with the input in pieces
// of every small size, so that messages are cut by the buffer's end at
// every place, the same report and diagnostics, the two streams merged
// alike, and the same reads asked of the input, each after as much output
// as without reading ahead, so that no read comes before the lines of the
// messages before it.
TEST(MessageLoopTest, ReadingAheadChangesNothingSeen) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (ssize_t piece = 1; piece <= 24; ++piece) {
      SCOPED_TRACE(piece);
      for (const WriteMode& mode : {kWriteModes[0], kWriteModes[2]}) {
        SCOPED_TRACE(mode.name);
        ScriptedIo plain(c.input);
        plain.scripts[0] = ScriptedIo::Script(c.input.size() + 1, piece);
        EXPECT_EQ(run_scripted(plain, mode.block_bytes, SIZE_MAX), c.status);
        for (const Lookahead& lookahead : kLookaheads) {
          SCOPED_TRACE(lookahead.name);
          ScriptedIo io(c.input);
          io.scripts[0] = ScriptedIo::Script(c.input.size() + 1, piece);
          EXPECT_EQ(run_scripted(io, mode.block_bytes, lookahead.prefetch_from_levels), c.status);
          EXPECT_EQ(io.out, c.out);
          EXPECT_EQ(io.err, plain.err);
          EXPECT_EQ(io.merged, plain.merged);
          EXPECT_EQ(io.read_sizes, plain.read_sizes);
          EXPECT_EQ(io.written_before_read, plain.written_before_read);
        }
      }
    }
  }
}

// A diagnostic of a message read after ones read ahead comes after their
// lines, however the input arrives, wherever the message falls among those
// the loop holds read ahead.
TEST(MessageLoopTest, ADiagnosticFollowsTheLinesOfTheMessagesBeforeIt) {
  const std::string bad = "SELL x 11";
  const std::string diagnostic =
      "ignored: quantity \"x\" is not an integer from -2147483648 to 2147483647\n";
  for (int before = 1; before <= 6; ++before) {
    SCOPED_TRACE(before);
    // `before` bids of 1 at 10, 9, ..., the bad message, then an ask of 2
    // at 9 that trades with the best bid.
    std::string input = std::to_string(before + 2);
    std::string merged;
    for (int i = 0; i < before; ++i) {
      input += " BUY 1 " + std::to_string(10 - i);
      merged += "QUOTE 1 10 - 0 99999\n";
    }
    input += " " + bad + " SELL 2 9";
    merged += "matcher: message " + std::to_string(before + 1) + ": SELL " + diagnostic;
    merged += "QUOTE 1 10 - 0 99999\n";
    merged += before == 1   ? "TRADE 1 10\nQUOTE 0 0 - 1 9\n"
              : before == 2 ? "TRADE 1 10\nTRADE 1 9\nQUOTE 0 0 - 0 99999\n"
                            : "TRADE 1 10\nTRADE 1 9\nQUOTE 1 8 - 0 99999\n";
    for (const Lookahead& lookahead : kLookaheads) {
      SCOPED_TRACE(lookahead.name);
      for (const ssize_t piece : {ssize_t{1}, ssize_t{12}, ScriptedIo::kAll}) {
        SCOPED_TRACE(piece);
        ScriptedIo io(input);
        io.scripts[0] = ScriptedIo::Script(input.size() + 1, piece);
        EXPECT_EQ(run_scripted(io, 0, lookahead.prefetch_from_levels), 0);
        EXPECT_EQ(io.merged, merged);
      }
    }
  }
}

// Every case through the program's own sinks, in every write mode, with
// the input in pieces: the same report, the same diagnostics, and the two
// streams merged as a write per line merges them.
TEST(MessageLoopTest, CasesInEveryWriteMode) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const ssize_t piece : {ssize_t{1}, ssize_t{7}, ScriptedIo::kAll}) {
      SCOPED_TRACE(piece);
      std::string by_lines;
      for (const WriteMode& mode : kWriteModes) {
        SCOPED_TRACE(mode.name);
        ScriptedIo io(c.input);
        io.scripts[0] = ScriptedIo::Script(c.input.size() + 1, piece);
        EXPECT_EQ(run_scripted(io, mode.block_bytes), c.status);
        EXPECT_EQ(io.out, c.out);
        EXPECT_EQ(std::count(io.err.begin(), io.err.end(), '\n'),
                  static_cast<ptrdiff_t>(c.err.size()));
        if (mode.block_bytes == 0) {
          by_lines = io.merged;
        } else {
          EXPECT_EQ(io.merged, by_lines);
        }
      }
    }
  }
}

TEST(MessageLoopTest, AHugeCountAfterTheInputEndsWritesAQuoteForEachMessage) {
  // Memory follows the input, not the count; 200000 empty messages cost no
  // slots.
  const RunOutput r = run_in_memory("200000 BUY 3 7");
  EXPECT_EQ(r.status, 0);
  std::string want;
  for (int i = 0; i < 200000; ++i) want += "QUOTE 3 7 - 0 99999\n";
  EXPECT_EQ(r.out, want);
}

TEST(MessageLoopTest, OutputThatFailsStopsTheRun) {
  for (const Lookahead& lookahead : kLookaheads) {
    SCOPED_TRACE(lookahead.name);
    const RunOutput r = run_in_memory("4 SELL 1 5 SELL 1 5 BUY 2 5 BUY 1 1",
                                      static_cast<size_t>(-1), 3, lookahead.prefetch_from_levels);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "QUOTE 0 0 - 1 5\nQUOTE 0 0 - 2 5\nTRADE 1 5\n");
    ASSERT_EQ(r.err.size(), 1u);
    EXPECT_NE(r.err[0].find("message 3: cannot write standard output"), std::string::npos);
  }
}

// Serves its input in pieces of `piece` bytes and runs out of memory on
// read number `failing_read` (from 1).
class OutOfMemorySource final : public ByteSource {
 public:
  OutOfMemorySource(std::string_view input, size_t piece, int failing_read)
      : source_(input, piece), reads_left_(failing_read) {}
  ReadResult read(char* buffer, size_t capacity) override {
    if (--reads_left_ == 0) throw std::bad_alloc();
    return source_.read(buffer, capacity);
  }

 private:
  MemorySource source_;
  int reads_left_;
};

TEST(MessageLoopTest, MemoryThatRunsOutEndsTheRunNamingTheMessageIfAny) {
  const struct {
    int failing_read;
    std::string out;
    std::string err;
  } cases[] = {
      {1, "", "matcher: out of memory\n"},
      {2, "", "matcher: out of memory\n"},  // inside the count
      {3, "", "matcher: message 1: out of memory\n"},
      {7, "QUOTE 5 10 - 0 99999\n", "matcher: message 2: out of memory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing_read);
    for (const Lookahead& lookahead : kLookaheads) {
      SCOPED_TRACE(lookahead.name);
      Session session;
      session.prefetch_from_levels = lookahead.prefetch_from_levels;
      OutOfMemorySource source("12 BUY 5 10 SELL 7 11", 2, c.failing_read);
      MemorySink out;
      MemorySink err;
      EXPECT_EQ(run_matcher(session, source, out, err), 1);
      EXPECT_EQ(out.text, c.out);
      EXPECT_EQ(err.text, c.err);
      // Lines held in a block are out before the diagnostic.
      for (const WriteMode& mode : kWriteModes) {
        SCOPED_TRACE(mode.name);
        Session blocks_session;
        blocks_session.prefetch_from_levels = lookahead.prefetch_from_levels;
        OutOfMemorySource blocks_source("12 BUY 5 10 SELL 7 11", 2, c.failing_read);
        ScriptedIo io("");
        EXPECT_EQ(run_scripted(io, blocks_source, mode.block_bytes, blocks_session), 1);
        EXPECT_EQ(io.merged, c.out + c.err);
      }
    }
  }
}

// An order resting in the book that the order table does not file, as a
// fault in the book or the table would leave it: the fill that finishes it
// stops the run there, its TRADE line out and no QUOTE line after it, with
// the line that names the message and the order, in every write mode.
TEST(MessageLoopTest, AnOrderTheTableDoesNotFileStopsTheRunNamingIt) {
  const std::string input = "3 SELL 2 12 BUY 5 20 SELL 1 1";
  const std::string out = "QUOTE 0 0 - 1 10\nTRADE 1 10\n";
  const std::string err =
      "matcher: message 2: internal error: order 8 at price 10 is not in the order table; "
      "stopping rather than keep a slot that another order may take\n";
  // Read ahead, the third message is in hand as the second stops the run.
  for (const Lookahead& lookahead : kLookaheads) {
    SCOPED_TRACE(lookahead.name);
    // A session that reads as `lookahead` says, with the order of message
    // 8 rested without the table, before the run.
    const auto prepare = [&](Session& session, Order& stranger) {
      session.prefetch_from_levels = lookahead.prefetch_from_levels;
      MemorySink none;
      process_sell(stranger, session.sell_book, session.buy_book, session.trades, none);
    };
    {
      Session session;
      Order stranger{7, 1, 10};
      prepare(session, stranger);
      MemorySource source(input);
      MemorySink out_sink;
      MemorySink err_sink;
      EXPECT_EQ(run_matcher(session, source, out_sink, err_sink), 1);
      EXPECT_EQ(out_sink.text, out);
      EXPECT_EQ(err_sink.text, err);
    }
    for (const WriteMode& mode : kWriteModes) {
      SCOPED_TRACE(mode.name);
      Session session;
      Order stranger{7, 1, 10};
      prepare(session, stranger);
      ScriptedIo io(input);
      BasicFdSource<ScriptedIo> source(0, io);
      EXPECT_EQ(run_scripted(io, source, mode.block_bytes, session), 1);
      EXPECT_EQ(io.out, out);
      EXPECT_EQ(io.merged, out + err);
    }
  }
}

TEST(MessageLoopTest, ALongTokenIsNeitherKeywordNorNumber) {
  const std::string digits(kMaxTokenLength + 1, '0');
  const RunOutput r = run_in_memory("2 BUY " + digits + " 5 " + std::string(70000, 'B') + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kEmpty) + kEmpty);
  ASSERT_EQ(r.err.size(), 1u);
  EXPECT_NE(r.err[0].find("quantity \"0000"), std::string::npos);
  EXPECT_NE(r.err[0].find("...\" (4097 bytes) is not"), std::string::npos);
  EXPECT_LT(r.err[0].size(), 200u);
}

}  // namespace
