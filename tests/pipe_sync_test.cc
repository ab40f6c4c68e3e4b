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

TEST(PipeSyncTest, EachReplyArrivesBeforeTheNextMessage) {
  const std::vector<Exchange> exchanges = {
      {"SELL 5 101\n", "QUOTE 0 0 - 5 101\n"},
      {"SELL 3 101\n", "QUOTE 0 0 - 8 101\n"},
      {"BUY 6 102\n", "TRADE 5 101\nTRADE 1 101\nQUOTE 0 0 - 2 101\n"},
      {"CANCEL 2\n", "QUOTE 0 0 - 0 99999\n"},
      {"HOLD\n", "QUOTE 0 0 - 0 99999\n"},
      {"BUY x 7\n", "QUOTE 0 0 - 0 99999\n"},
      // Split inside a message: nothing is due until the message is whole.
      {"BUY 1 ", ""},
      {"100\n", "QUOTE 1 100 - 0 99999\n"},
  };
  Child child(MATCHER_BINARY, ChildSetup{});
  ASSERT_TRUE(child.send(std::to_string(exchanges.size() - 1) + "\n"));
  for (const Exchange& e : exchanges) {
    SCOPED_TRACE(e.message);
    ASSERT_TRUE(child.send(e.message));
    const size_t lines = static_cast<size_t>(std::count(e.reply.begin(), e.reply.end(), '\n'));
    EXPECT_EQ(child.read_lines(lines), e.reply);
  }
  // The count is reached: the matcher ends without waiting for more input,
  // though its input stays open.
  EXPECT_EQ(child.read_lines(1), "");
  EXPECT_TRUE(child.output_ended());
  const RunResult r = child.finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("message 6: BUY ignored"), std::string::npos);
}

}  // namespace
