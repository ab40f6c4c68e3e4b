// A program driving the matcher through pipes, one message at a time: each
// reply must arrive before the next message is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "subprocess.h"

namespace {

struct Exchange {
  std::string message;  // sent as is, with no more input after it
  std::string reply;
};

// The exchanges after `resting` asks, each at a price of its own far above
// theirs, which sit behind them and count among the message numbers.
std::vector<Exchange> exchanges_after(int resting) {
  const std::string asks_left = resting > 0 ? "1 1000000" : "0 99999";
  return {
      {"SELL 5 101\n", "QUOTE 0 0 - 5 101\n"},
      {"SELL 3 101\n", "QUOTE 0 0 - 8 101\n"},
      {"BUY 6 102\n", "TRADE 5 101\nTRADE 1 101\nQUOTE 0 0 - 2 101\n"},
      {"CANCEL " + std::to_string(resting + 2) + "\n", "QUOTE 0 0 - " + asks_left + "\n"},
      {"HOLD\n", "QUOTE 0 0 - " + asks_left + "\n"},
      {"BUY x 7\n", "QUOTE 0 0 - " + asks_left + "\n"},
      // Split inside a message: nothing is due until the message is whole.
      {"BUY 1 ", ""},
      {"100\n", "QUOTE 1 100 - " + asks_left + "\n"},
  };
}

TEST(PipeSyncTest, EachReplyArrivesBeforeTheNextMessage) {
  // An empty book, and one whose asks fill an index large enough for the
  // matcher to read each message ahead while it carries out the one before.
  for (const int resting : {0, 20000}) {
    SCOPED_TRACE(resting);
    const std::vector<Exchange> exchanges = exchanges_after(resting);
    Child child(MATCHER_BINARY, ChildSetup{});
    ASSERT_TRUE(child.send(std::to_string(resting + exchanges.size() - 1) + "\n"));
    // In runs that neither pipe's buffer outgrows.
    constexpr int kRun = 1000;
    for (int sent = 0; sent < resting; sent += kRun) {
      std::string asks;
      std::string replies;
      for (int i = sent; i < sent + kRun && i < resting; ++i) {
        asks += "SELL 1 " + std::to_string(1000000 + i) + "\n";
        replies += "QUOTE 0 0 - 1 1000000\n";
      }
      ASSERT_TRUE(child.send(asks));
      ASSERT_EQ(child.read_lines(count_lines(asks)), replies);
    }
    for (const Exchange& e : exchanges) {
      SCOPED_TRACE(e.message);
      ASSERT_TRUE(child.send(e.message));
      const size_t lines = static_cast<size_t>(std::count(e.reply.begin(), e.reply.end(), '\n'));
      EXPECT_EQ(child.read_lines(lines), e.reply);
    }
    // The count is reached: the matcher ends without waiting for more
    // input, though its input stays open.
    EXPECT_EQ(child.read_lines(1), "");
    EXPECT_TRUE(child.output_ended());
    const RunResult r = child.finish();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("message " + std::to_string(resting + 6) + ": BUY ignored"),
              std::string::npos);
  }
}

}  // namespace
