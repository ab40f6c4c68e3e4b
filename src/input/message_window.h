// The one pass over a TokenReader's window that reads the common message:
// a keyword and the numbers it takes, whole in the window, read straight
// from the buffer. read_message (message_reader.h) tries it first and reads
// every other message token by token; the two agree wherever this pass
// decides. Header-only and always inlined into the message loop.
#ifndef MATCHER_INPUT_MESSAGE_WINDOW_H_
#define MATCHER_INPUT_MESSAGE_WINDOW_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "input/keyword.h"
#include "input/message.h"
#include "input/number.h"
#include "input/token_reader.h"

namespace message_window {

using Kind = Message::Kind;

// One number field of a message in the reader's window ending at `end`,
// after the white space at `p`: stores it and returns the position past the
// white-space byte that ends it, or returns nullptr when the token is not a
// number or reaches the end of the window, where it may go on in input not
// read yet: there it takes in the sentinel "x", which no number has.
inline const char* window_field(const char* p, const char* end, int32_t& value) {
  while (is_token_space(*p)) ++p;
  if (p >= end) return nullptr;
  // The white space after the sentinel ends every token of the window.
  p = read_number(p, end + 1, value);
  return p != nullptr ? p + 1 : nullptr;
}

// The common field in the window: one number that read_number_fast decides
// at `p`, not after white space. Returns the position past the white-space
// byte that ends it, or nullptr. Always inlined, as read_number_fast is.
template <NumberHint kHint, char kUsualEnd>
[[gnu::always_inline]] inline const char* next_field(const char* p, int32_t& value) {
  p = read_number_fast<kHint, kUsualEnd>(p, value);
  return p != nullptr ? p + 1 : nullptr;
}

// The fields of a message shaped as kKind's, which start after the white
// space at `p` in the reader's window, all read in one pass; consumes the
// message when every field lies whole in the window. The fields are
// unrolled from the shape, one call per field. The window's end is loaded
// here, so that the common message, which needs no test of it, loads none.
template <Kind kKind, size_t... kField>
[[gnu::noinline]] bool spaced_fields_in_window(TokenReader& in, const char* p, Message& message,
                                               std::index_sequence<kField...> /*fields*/) {
  constexpr MessageShape shape = message_shape(kKind);
  const std::string_view window = in.window();
  const char* const end = window.data() + window.size();
  if (!(((p = window_field(p, end, message.*shape.field[kField].value)) != nullptr) && ...)) {
    return false;
  }
  message.kind = kKind;
  in.consume_to(p);
  return true;
}

// fields_in_window for the common message, each field one number that
// read_number_fast decides, after exactly one white-space byte; anything
// else is left to spaced_fields_in_window. No field that it reads reaches
// the window's end, which the sentinel "x" follows: a field there is no
// number to read_number_fast, so no field's end needs a test.
//
// Where SSE2 is, a quantity and a price, as nearly every BUY and SELL has
// them, come from one mask (read_number_pair_fast), and whatever that
// leaves goes to spaced_fields_in_window at once: the field-by-field pass
// would decide few of those, and its code in the message loop pushed other
// code there out of line. Elsewhere the portable mask costs more than the
// fields' own words.
template <Kind kKind, size_t... kField>
[[gnu::always_inline]] inline bool fields_in_window(TokenReader& in, const char* p,
                                                    Message& message,
                                                    std::index_sequence<kField...> fields) {
  constexpr MessageShape shape = message_shape(kKind);
  const char* q = p;
#ifdef MATCHER_SSE2_DIGIT_MASK
  constexpr bool kPair = shape.fields == 2;
#else
  constexpr bool kPair = false;
#endif
  if constexpr (kPair) {
    q = read_number_pair_fast<shape.field[0].usual_end, shape.field[1].usual_end, non_digit_mask>(
        p, message.*shape.field[0].value, message.*shape.field[1].value);
    if (q != nullptr) [[likely]] {
      message.kind = kKind;
      in.consume_to(q + 1);
      return true;
    }
  } else if ((((q = next_field<shape.field[kField].hint, shape.field[kField].usual_end>(
                    q, message.*shape.field[kField].value)) != nullptr) &&
              ...)) [[likely]] {
    message.kind = kKind;
    in.consume_to(q);
    return true;
  }
  // Read into a copy, so that `message` need not live in memory for the
  // common message.
  Message spaced;
  if (!spaced_fields_in_window<kKind>(in, p, spaced, fields)) return false;
  message = spaced;
  return true;
}

template <Kind kKind>
[[gnu::always_inline]] inline bool fields_in_window(TokenReader& in, const char* p,
                                                    Message& message) {
  return fields_in_window<kKind>(in, p, message,
                                 std::make_index_sequence<message_shape(kKind).fields>());
}

// The common message read in one pass over the reader's window: a keyword
// and the numbers it takes, all complete in the buffer. The keyword and the
// numbers are read by the functions that read_message_by_tokens uses, or
// first by their fast paths (keyword_space_at, read_number_fast), which
// agree with them wherever they decide; what is special here is only that
// the whole message must lie in the window, which the sentinel after it
// makes sure of with no test. On anything else it
// consumes nothing and returns false, and the message is read token by
// token. Always inlined: read_message is, into the message loop, and the
// loop's size would otherwise make this a call.
[[gnu::always_inline]] inline bool read_message_in_window(TokenReader& in, Message& message) {
  // The window's sentinels stop the scans, and make keyword_at see no
  // keyword past the end.
  static_assert(kReadAheadBytes >= sizeof(uint64_t) - 1);
  const char* p = in.window().data();
  // A message most often begins the window, its keyword followed by one
  // space; keyword_space_at sees no keyword at white space.
  Kind kind = keyword_space_at(p);
  if (kind == Kind::kNone) [[unlikely]] {
    while (is_token_space(*p)) ++p;
    kind = keyword_at(p);
  }
  // Past the keyword and the white-space byte after it, which lies in the
  // window, the sentinel "x" being none: p is at most the window's end,
  // where no field is found. Each case adds a constant, so that the compiler can join it to the
  // keyword's own test, and reads the fields in a copy of its own, so that
  // the message loop's choice by kind joins it too.
  switch (kind) {
    case Kind::kNone:
      return false;
    case Kind::kBuy:
      p += keyword_text(Kind::kBuy).size() + 1;
      return fields_in_window<Kind::kBuy>(in, p, message);
    case Kind::kSell:
      p += keyword_text(Kind::kSell).size() + 1;
      return fields_in_window<Kind::kSell>(in, p, message);
    case Kind::kCancel:
      p += keyword_text(Kind::kCancel).size() + 1;
      return fields_in_window<Kind::kCancel>(in, p, message);
  }
  return false;
}

}  // namespace message_window

#endif  // MATCHER_INPUT_MESSAGE_WINDOW_H_
