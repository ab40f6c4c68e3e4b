// Reading messages: the message count, then one message at a time, from a
// TokenReader. What a message is made of (CANCEL takes a message number;
// BUY and SELL take a quantity, then a price) is one table, message_shape(),
// which both ways of reading follow: one pass over the reader's window for
// a message that lies whole in it, and token by token for the rest.
//
// A message whose fields cannot be read is rejected: it is read as kNone,
// and one line on `err` says why. Reading owns nothing; running the
// messages is the message loop's (message_loop.h).
#ifndef MATCHER_MESSAGE_READER_H_
#define MATCHER_MESSAGE_READER_H_

#include <cstdint>
#include <string_view>

#include "input/keyword.h"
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

// One message as read: a BUY or SELL with its fields, a CANCEL with its
// message number, or kNone for a message that changes nothing (empty,
// unrecognised or rejected).
struct Message {
  using Kind = Keyword;
  Kind kind = Kind::kNone;
  int32_t quantity = 0;
  int32_t price = 0;
  int32_t k = 0;  // CANCEL: the message number of the order to withdraw
};

// The fields a message of one kind takes, in the order they are read.
struct MessageShape {
  struct Field {
    std::string_view name;  // as a diagnostic names it
    int32_t Message::*value;
  };
  size_t fields;
  Field field[2];
};

constexpr MessageShape message_shape(Message::Kind kind) {
  switch (kind) {
    case Message::Kind::kBuy:
    case Message::Kind::kSell:
      return {2, {{"quantity", &Message::quantity}, {"price", &Message::price}}};
    case Message::Kind::kCancel:
      return {1, {{"message number", &Message::k}, {}}};
    case Message::Kind::kNone:
      break;
  }
  return {0, {}};
}

// Reads the message with zero-based index `index`; a rejected message is
// reported on `err` and read as kNone. Returns false when a read failed.
bool read_message(TokenReader& in, int32_t index, Message& message, LineSink& err);

#endif  // MATCHER_MESSAGE_READER_H_
