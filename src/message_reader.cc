#include "message_reader.h"

#include <cstddef>
#include <utility>

#include "diagnostic.h"
#include "input/number.h"

namespace {

using Kind = Message::Kind;

// kNone for a token that is not a keyword.
Kind keyword_of(const Token& token) {
  return keyword_at(token.text.data());
}

enum class Field { kNumber, kMalformed, kKeyword, kEnded, kInputFailed };

// What read_field makes of a field that is not a number: adds what is
// wrong to the diagnostic `problems`, after "; " unless it is the message's
// first problem, and leaves a keyword unread, to begin the next message.
[[gnu::cold, gnu::noinline]] Field field_problem(TokenReader& in, ReadStatus status,
                                                 const Token& token, std::string_view name,
                                                 bool first_problem, Diagnostic& problems) {
  if (status == ReadStatus::kError) return Field::kInputFailed;
  if (!first_problem) problems.add("; ");
  problems.add(name);
  if (status == ReadStatus::kEnd) {
    problems.add(" missing at end of input");
    return Field::kEnded;
  }
  if (keyword_of(token) != Kind::kNone) {
    in.unread();
    problems.add(" missing before ").add_quoted(token);
    return Field::kKeyword;
  }
  problems.add(" ").add_quoted(token).add(kNotANumber);
  return Field::kMalformed;
}

// Reads one number field of a message.
inline Field read_field(TokenReader& in, std::string_view name, int32_t& value, bool first_problem,
                        Diagnostic& problems) {
  Token token;
  const ReadStatus status = in.next(token);
  if (status == ReadStatus::kToken && read_number(token, value)) [[likely]] {
    return Field::kNumber;
  }
  return field_problem(in, status, token, name, first_problem, problems);
}

// One number field of a message in the reader's window ending at `end`,
// after the white space at `p`: stores it and returns the position past the
// white-space byte that ends it, or returns nullptr when the token is not a
// number or reaches the end of the window, where it may go on in input not
// read yet.
inline const char* window_field(const char* p, const char* end, int32_t& value) {
  while (is_token_space(*p)) ++p;
  if (p >= end) return nullptr;
  p = read_number(p, end, value);
  return p != nullptr && p != end ? p + 1 : nullptr;
}

// The common field in the window: one number that read_number_fast decides
// at `p`, not after white space. Returns the position past the white-space
// byte that ends it, or nullptr. Always inlined, as read_number_fast is.
[[gnu::always_inline]] inline const char* next_field(const char* p, int32_t& value) {
  p = read_number_fast(p, value);
  return p != nullptr ? p + 1 : nullptr;
}

// The fields of a message shaped as kKind's, which start after the white
// space at `p` in the reader's window, all read in one pass; consumes the
// message when every field lies whole in the window. The fields are
// unrolled from the shape, one call per field.
template <Kind kKind, size_t... kField>
[[gnu::noinline]] bool spaced_fields_in_window(TokenReader& in, const char* p, const char* end,
                                               Message& message,
                                               std::index_sequence<kField...> /*fields*/) {
  constexpr MessageShape shape = message_shape(kKind);
  if (!(((p = window_field(p, end, message.*shape.field[kField].value)) != nullptr) && ...)) {
    return false;
  }
  message.kind = kKind;
  in.consume_to(p);
  return true;
}

// fields_in_window for the common message, each field one number that
// read_number_fast decides, after exactly one white-space byte; anything
// else is left to spaced_fields_in_window. A field that ends at the
// window's end is followed by the sentinel "x", which no field is, so
// only the last field's end needs a test.
template <Kind kKind, size_t... kField>
[[gnu::always_inline]] inline bool fields_in_window(TokenReader& in, const char* p, const char* end,
                                                    Message& message,
                                                    std::index_sequence<kField...> fields) {
  constexpr MessageShape shape = message_shape(kKind);
  const char* q = p;
  if ((((q = next_field(q, message.*shape.field[kField].value)) != nullptr) && ...) && q <= end)
      [[likely]] {
    message.kind = kKind;
    in.consume_to(q);
    return true;
  }
  // Read into a copy, so that `message` need not live in memory for the
  // common message.
  Message spaced;
  if (!spaced_fields_in_window<kKind>(in, p, end, spaced, fields)) return false;
  message = spaced;
  return true;
}

template <Kind kKind>
[[gnu::always_inline]] inline bool fields_in_window(TokenReader& in, const char* p, const char* end,
                                                    Message& message) {
  return fields_in_window<kKind>(in, p, end, message,
                                 std::make_index_sequence<message_shape(kKind).fields>());
}

// The common message read in one pass over the reader's window: a keyword
// and the numbers it takes, all complete in the buffer. The keyword and the
// numbers are read by the functions that read_message_by_tokens uses, or
// first by their fast paths (keyword_space_at, read_number_fast), which
// agree with them wherever they decide; what is special here is only the
// test that the whole message lies in the window. On anything else it
// consumes nothing and returns false, and the message is read token by
// token. Always inlined: read_message is, into the message loop, and the
// loop's size would otherwise make this a call.
[[gnu::always_inline]] inline bool read_message_in_window(TokenReader& in, Message& message) {
  // The window's sentinels stop the scans, and make keyword_at see no
  // keyword past the end.
  static_assert(kReadAheadBytes >= sizeof(uint64_t) - 1);
  const std::string_view window = in.window();
  const char* const start = window.data();
  const char* const end = start + window.size();
  const char* p = start;
  // A message most often begins the window, its keyword followed by one
  // space; keyword_space_at sees no keyword at white space.
  Kind kind = keyword_space_at(p);
  if (kind == Kind::kNone) [[unlikely]] {
    while (is_token_space(*p)) ++p;
    kind = keyword_at(p);
  }
  // Past the keyword and the white-space byte after it; if that byte is the
  // window's end, p is at the sentinel "x" and no field is found there.
  // Each case adds a constant, so that the compiler can join it to the
  // keyword's own test, and reads the fields in a copy of its own, so that
  // the message loop's choice by kind joins it too.
  switch (kind) {
    case Kind::kNone:
      return false;
    case Kind::kBuy:
      p += keyword_text(Kind::kBuy).size() + 1;
      return fields_in_window<Kind::kBuy>(in, p, end, message);
    case Kind::kSell:
      p += keyword_text(Kind::kSell).size() + 1;
      return fields_in_window<Kind::kSell>(in, p, end, message);
    case Kind::kCancel:
      p += keyword_text(Kind::kCancel).size() + 1;
      return fields_in_window<Kind::kCancel>(in, p, end, message);
  }
  return false;
}

// read_message for every message that read_message_in_window leaves.
[[gnu::noinline]] bool read_message_by_tokens(TokenReader& in, int32_t index, Message& message,
                                              LineSink& err) {
  Token token;
  switch (in.next(token)) {
    case ReadStatus::kError:
      return false;
    case ReadStatus::kEnd:
      return true;  // input ended early: an empty message
    case ReadStatus::kToken:
      break;
  }
  const Kind kind = keyword_of(token);
  if (kind == Kind::kNone) return true;
  const MessageShape shape = message_shape(kind);
  Diagnostic problems;
  problems.add("message ").add_number(int64_t{index} + 1).add(": ");
  problems.add(keyword_text(kind)).add(" ignored: ");
  const size_t no_problem = problems.text().size();
  Message read;
  for (size_t i = 0; i < shape.fields; ++i) {
    const Field field = read_field(in, shape.field[i].name, read.*shape.field[i].value,
                                   problems.text().size() == no_problem, problems);
    if (field == Field::kInputFailed) return false;
    // A field after a missing one is not read: the message has ended.
    if (field == Field::kEnded || field == Field::kKeyword) break;
  }
  if (problems.text().size() != no_problem) [[unlikely]] {
    problems.put(err);
    return true;
  }
  message = read;
  message.kind = kind;
  return true;
}

}  // namespace

CountResult read_count(TokenReader& in) {
  Token token;
  switch (in.next(token)) {
    case ReadStatus::kError:
      return CountResult{CountResult::Status::kInputFailed, 0, {}};
    case ReadStatus::kEnd:
      return CountResult{CountResult::Status::kNoInput, 0, {}};
    case ReadStatus::kToken:
      break;
  }
  if (int32_t count; read_number(token, count)) {
    return CountResult{CountResult::Status::kCount, count, {}};
  }
  return CountResult{CountResult::Status::kMalformed, 0, token};
}

bool read_message(TokenReader& in, int32_t index, Message& message, LineSink& err) {
  message = Message{};
  if (read_message_in_window(in, message)) [[likely]] {
    return true;
  }
  // Into a copy: a message half read in the window leaves fields behind,
  // and `message` need not live in memory for the common message.
  Message read;
  const bool read_ok = read_message_by_tokens(in, index, read, err);
  message = read;
  return read_ok;
}
