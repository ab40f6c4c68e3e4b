// Reading messages: the message count, then one message at a time, from a
// TokenReader. What a message is made of (CANCEL takes a message number;
// BUY and SELL take a quantity, then a price) is one table, message_shape(),
// which both ways of reading follow: one pass over the reader's window for
// a message that lies whole in it, and token by token for the rest.
//
// A message whose fields cannot be read is rejected: it is read as kNone,
// and one line on `err` says why. Reading owns nothing; running the
// messages is the message loop's (message_loop.h).
#ifndef MATCHER_INPUT_MESSAGE_READER_H_
#define MATCHER_INPUT_MESSAGE_READER_H_

#include <cstdint>
#include <string_view>

#include "input/keyword.h"
#include "input/message.h"
#include "input/message_window.h"
#include "input/token_reader.h"
#include "io/line_sink.h"

struct CountResult {
  enum class Status { kCount, kNoInput, kMalformed, kInputFailed };
  Status status;
  int32_t count = 0;
  Token token;  // kMalformed: the token, valid until the reader reads on
};

// Reads the message count.
CountResult read_count(TokenReader& in);

// What a diagnostic says of a field or count that is not a number.
inline constexpr std::string_view kNotANumber = " is not an integer from -2147483648 to 2147483647";

// read_message for every message that the one pass over the window leaves:
// token by token, with the diagnostics. Kept out of line.
[[gnu::noinline]] bool read_message_by_tokens(TokenReader& in, int32_t id, Message& message,
                                              LineSink& err);

// Reads the message whose id is `id`, its message number less one; a
// rejected message is reported on `err` and read as kNone. Returns false
// when a read failed. Defined here and always inlined, so that the message
// loop reads the common message without a call whatever else it inlines.
[[gnu::always_inline]] inline bool read_message(TokenReader& in, int32_t id, Message& message,
                                                LineSink& err) {
  using message_window::read_message_in_window;
  message = Message{};
  if (read_message_in_window(in, message)) [[likely]] {
    return true;
  }
  // Into a copy: a message half read in the window leaves fields behind,
  // and `message` need not live in memory for the common message.
  Message read;
  const bool read_ok = read_message_by_tokens(in, id, read, err);
  message = read;
  return read_ok;
}

#endif  // MATCHER_INPUT_MESSAGE_READER_H_
