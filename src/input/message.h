// Message: one message as read, and the table of the fields each kind of
// message takes, which both ways of reading follow.
#ifndef MATCHER_INPUT_MESSAGE_H_
#define MATCHER_INPUT_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input/keyword.h"
#include "input/number.h"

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
    // How long the field most often is, and the white-space byte that most
    // often ends it, for the one pass over the window.
    NumberHint hint = NumberHint::kAny;
    char usual_end = '\n';
  };
  size_t fields;
  Field field[2];
};

constexpr MessageShape message_shape(Message::Kind kind) {
  switch (kind) {
    case Message::Kind::kBuy:
    case Message::Kind::kSell:
      return {
          2,
          {{"quantity", &Message::quantity, NumberHint::kShort, ' '}, {"price", &Message::price}}};
    case Message::Kind::kCancel:
      return {1, {{"message number", &Message::k, NumberHint::kLong}, {}}};
    case Message::Kind::kNone:
      break;
  }
  return {0, {}};
}

#endif  // MATCHER_INPUT_MESSAGE_H_
