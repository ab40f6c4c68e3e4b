#include "input/message_reader.h"

#include <cstddef>
#include <utility>

#include "diagnostic/diagnostic.h"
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

bool read_message_by_tokens(TokenReader& in, int32_t id, Message& message, LineSink& err) {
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
  problems.add("message ").add_number(int64_t{id} + 1).add(": ");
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
