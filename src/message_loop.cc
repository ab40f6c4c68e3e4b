#include "message_loop.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "keyword.h"
#include "number.h"
#include "quoted_token.h"
#include "report/report.h"

namespace {

using Kind = Message::Kind;

// kNone for a token that is not a keyword.
Kind keyword_of(const Token& token) {
  return keyword_at(token.text.data());
}

constexpr std::string_view kNotANumber = " is not an integer from -2147483648 to 2147483647";

enum class Field { kNumber, kMalformed, kKeyword, kEnded, kInputFailed };

// What read_field makes of a field that is not a number: describes it at the
// end of `problems` and leaves a keyword unread, to begin the next message.
[[gnu::cold, gnu::noinline]] Field field_problem(TokenReader& in, ReadStatus status,
                                                 const Token& token, std::string_view name,
                                                 std::string& problems) {
  if (status == ReadStatus::kError) return Field::kInputFailed;
  if (!problems.empty()) problems += "; ";
  problems += name;
  if (status == ReadStatus::kEnd) {
    problems += " missing at end of input";
    return Field::kEnded;
  }
  if (keyword_of(token) != Kind::kNone) {
    in.unread();
    problems += " missing before ";
    problems += quoted_token(token);
    return Field::kKeyword;
  }
  problems += ' ';
  problems += quoted_token(token);
  problems += kNotANumber;
  return Field::kMalformed;
}

// Reads one number field of a message.
inline Field read_field(TokenReader& in, std::string_view name, int32_t& value,
                        std::string& problems) {
  Token token;
  const ReadStatus status = in.next(token);
  if (status == ReadStatus::kToken && read_number(token, value)) [[likely]] {
    return Field::kNumber;
  }
  return field_problem(in, status, token, name, problems);
}

char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// "matcher: message <number>: <what>\n" in one line. Writes no more than a
// fixed buffer holds and allocates nothing, so it also serves when memory
// has run out.
void report_fatal(LineSink& err, int32_t index, std::string_view what) {
  char line[256];
  char* end = put_text(line, "matcher: message ");
  end = std::to_chars(end, end + 12, int64_t{index} + 1).ptr;
  end = put_text(end, ": ");
  end = put_text(end, what.substr(0, sizeof line - static_cast<size_t>(end - line) - 1));
  *end++ = '\n';
  err.put(std::string_view(line, static_cast<size_t>(end - line)));
}

void report_rejected(LineSink& err, int32_t index, Kind kind, const std::string& problems) {
  std::string line = "matcher: message ";
  line += std::to_string(int64_t{index} + 1);
  line += ": ";
  line += keyword_text(kind);
  line += " ignored: ";
  line += problems;
  line += '\n';
  err.put(line);
}

std::string failure(std::string_view what, int error) {
  std::string text(what);
  text += ": ";
  text += std::strerror(error);
  return text;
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

// The common message read in one pass over the reader's window: a keyword
// and the numbers it takes, all complete in the buffer. The keyword and the
// numbers are read by the functions that read_message_by_tokens uses; what
// is special here is only the test that the whole message lies in the
// window. On anything else it consumes nothing and returns false, and the
// message is read token by token.
inline bool read_message_in_window(TokenReader& in, Message& message) {
  const std::string_view window = in.window();
  const char* p = window.data();
  const char* const end = p + window.size();
  // The window's sentinels stop this scan and make keyword_at see no
  // keyword past the end.
  while (is_token_space(*p)) ++p;
  const Kind kind = keyword_at(p);
  // Past the keyword and the white-space byte after it; if that byte is the
  // window's end, window_field finds no field. Each case adds a constant, so
  // that the compiler can join it to keyword_at's own test.
  switch (kind) {
    case Kind::kNone:
      return false;
    case Kind::kBuy:
      p += keyword_text(Kind::kBuy).size() + 1;
      break;
    case Kind::kSell:
      p += keyword_text(Kind::kSell).size() + 1;
      break;
    case Kind::kCancel:
      p = window_field(p + keyword_text(Kind::kCancel).size() + 1, end, message.k);
      if (p == nullptr) return false;
      message.kind = kind;
      in.consume(static_cast<size_t>(p - window.data()));
      return true;
  }
  if ((p = window_field(p, end, message.quantity)) == nullptr ||
      (p = window_field(p, end, message.price)) == nullptr) {
    return false;
  }
  message.kind = kind;
  in.consume(static_cast<size_t>(p - window.data()));
  return true;
}

// read_message for every message that read_message_in_window leaves.
[[gnu::noinline]] bool read_message_by_tokens(TokenReader& in, int32_t index, Message& message,
                                              LineSink& err);

}  // namespace

CountResult read_count(TokenReader& in, LineSink& err) {
  Token token;
  switch (in.next(token)) {
    case ReadStatus::kError:
      return CountResult{CountResult::Status::kInputFailed};
    case ReadStatus::kEnd:
      return CountResult{CountResult::Status::kNoInput};
    case ReadStatus::kToken:
      break;
  }
  if (int32_t count; read_number(token, count)) {
    return CountResult{CountResult::Status::kCount, count};
  }
  std::string line = "matcher: the message count ";
  line += quoted_token(token);
  line += kNotANumber;
  line += '\n';
  err.put(line);
  return CountResult{CountResult::Status::kMalformed};
}

bool read_message(TokenReader& in, int32_t index, Message& message, LineSink& err) {
  message = Message{};
  if (read_message_in_window(in, message)) [[likely]] {
    return true;
  }
  // A message half read in the window leaves fields behind.
  message = Message{};
  return read_message_by_tokens(in, index, message, err);
}

namespace {

bool read_message_by_tokens(TokenReader& in, int32_t index, Message& message, LineSink& err) {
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
  // A field after a missing one is not read: the message has ended.
  std::string problems;
  int32_t fields[2] = {0, 0};
  if (kind == Kind::kCancel) {
    if (read_field(in, "message number", fields[0], problems) == Field::kInputFailed) return false;
  } else {
    const Field quantity = read_field(in, "quantity", fields[0], problems);
    if (quantity == Field::kInputFailed) return false;
    if ((quantity == Field::kNumber || quantity == Field::kMalformed) &&
        read_field(in, "price", fields[1], problems) == Field::kInputFailed) {
      return false;
    }
  }
  if (!problems.empty()) [[unlikely]] {
    report_rejected(err, index, kind, problems);
    return true;
  }
  message.kind = kind;
  if (kind == Kind::kCancel) {
    message.k = fields[0];
  } else {
    message.quantity = fields[0];
    message.price = fields[1];
  }
  return true;
}

// carry_out, inlined into the loop like process_message.
[[gnu::always_inline]] inline void carry_out_in_loop(Session& s, const Message& message,
                                                     int32_t index, LineSink& out) {
  switch (message.kind) {
    case Kind::kNone:
      break;
    case Kind::kBuy: {
      Order& order = s.order_table.put(index, message.quantity, message.price);
      process_buy(order, s.buy_book, s.sell_book, out);
      // What is left of an order after matching rests.
      if (order.quantity > 0) s.order_table.keep(order);
      break;
    }
    case Kind::kSell: {
      Order& order = s.order_table.put(index, message.quantity, message.price);
      process_sell(order, s.sell_book, s.buy_book, out);
      if (order.quantity > 0) s.order_table.keep(order);
      break;
    }
    case Kind::kCancel: {
      // Only a resting order can be cancelled, and the table files nothing
      // else: any other k names no order and changes nothing.
      const int32_t k = message.k;
      if (k < 1 || k > index) break;
      if (Order* order = s.order_table.find(k - 1)) {
        cancel_in_side(*order, s.buy_book);
        cancel_in_side(*order, s.sell_book);
      }
      break;
    }
  }
  s.quotes.write(out, best_level(s.buy_book), best_level(s.sell_book));
}

}  // namespace

void carry_out(Session& s, const Message& message, int32_t index, LineSink& out) {
  carry_out_in_loop(s, message, index, out);
}

namespace {

enum class StepResult { kDone, kInputFailed, kOutputFailed };

// read_message, then carry_out. Inlined into the loop, where the sinks'
// types are known, so that the compiler's growth limits cannot split it off.
[[gnu::always_inline]] inline StepResult process_message(Session& session, TokenReader& in,
                                                         int32_t index, LineSink& out,
                                                         LineSink& err) {
  Message message;
  if (!read_message(in, index, message, err)) return StepResult::kInputFailed;
  carry_out_in_loop(session, message, index, out);
  return out.failed() ? StepResult::kOutputFailed : StepResult::kDone;
}

}  // namespace

int run_matcher(Session& session, ByteSource& input, LineSink& out, LineSink& err) {
  int32_t index = 0;
  bool counted = false;  // whether messages are being read
  try {
    TokenReader in(input);
    const CountResult count = read_count(in, err);
    switch (count.status) {
      case CountResult::Status::kNoInput:
        return 0;
      case CountResult::Status::kMalformed:
        return 1;
      case CountResult::Status::kInputFailed:
        err.put("matcher: " + failure("cannot read standard input", in.error()) + '\n');
        return 1;
      case CountResult::Status::kCount:
        break;
    }
    counted = true;
    for (; index < count.count; ++index) {
      switch (process_message(session, in, index, out, err)) {
        case StepResult::kDone:
          continue;
        case StepResult::kInputFailed:
          report_fatal(err, index, failure("cannot read standard input", in.error()));
          return 1;
        case StepResult::kOutputFailed:
          report_fatal(err, index, failure("cannot write standard output", out.error()));
          return 1;
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    if (counted) {
      report_fatal(err, index, "out of memory");
    } else {
      err.put(kOutOfMemoryLine);
    }
    return 1;
  }
}
