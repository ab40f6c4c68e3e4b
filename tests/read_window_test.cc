// The message loop's one-pass reading of the read buffer at the buffer's
// very end, where every word it loads reaches into the padding. The reader
// tests run under memcheck too, which sees a read past the padding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_run.h"
#include "message_loop.h"

namespace {

TEST(ReadWindowTest, MessagesAtTheEndOfAFullBufferReadAsInSmallPieces) {
  // The first read fills the reader's buffer to the last byte; the messages
  // at its end are read in one pass from the buffer, their numbers eight
  // bytes at a time, and must come out as when read in small pieces.
  const size_t capacity = TokenReader::kBlockSize;
  const std::string tails[] = {
      "BUY 7 -1234567890\nSELL 12345678 1234567\n",
      "SELL 1 2147483647\nBUY 2147483647 +2147483647\nCANCEL 000000000000002\n",
      "BUY 5 -2147483648\nSELL 3 -2147483649\nBUY 99999999 9\nCANCEL 2\n",
      // White space other than one byte before a field, and messages that
      // share a line or span lines.
      "BUY\t5 101\nSELL 7  99\r\nCANCEL\v1\f BUY 2\n\n102 SELL 8 100000000\n",
      "SELL 5 101 BUY 4 x\nBUY 3 1.5\nCANCEL\nSELL 5\tBUY 9 9\n",
  };
  for (const std::string& tail : tails) {
    for (size_t back = 0; back < 32; ++back) {
      SCOPED_TRACE("tail ending " + std::to_string(back) + " bytes before the buffer's end");
      std::string input = "9\n";
      input.append(capacity - back - tail.size() - input.size(), ' ');
      input += tail;
      // Messages that the buffer's end cuts at every byte, also within a
      // number, so that what the one pass sees as its window's last token
      // goes on in the next read.
      input += "BUY 1 1\nSELL 22 333\nCANCEL 4444\n";
      const RunOutput whole = run_in_memory(input);
      const RunOutput pieces = run_in_memory(input, 7);
      EXPECT_EQ(whole.status, 0);
      EXPECT_EQ(whole.out, pieces.out);
      EXPECT_EQ(whole.err, pieces.err);
    }
  }
}

}  // namespace
