#include "message_loop.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "le_word.h"
#include "number.h"
#include "quoted_token.h"
#include "report/report.h"

namespace {

using Kind = Message::Kind;

// kNone for a token that is not a keyword.
Kind keyword_of(const Token& token) {
  const std::string_view t = token.text;
  switch (token.length) {
    case 3:
      return t == "BUY" ? Kind::kBuy : Kind::kNone;
    case 4:
      return t == "SELL" ? Kind::kSell : Kind::kNone;
    case 6:
      return t == "CANCEL" ? Kind::kCancel : Kind::kNone;
    default:
      return Kind::kNone;
  }
}

constexpr std::string_view kNotANumber = " is not an integer from -2147483648 to 2147483647";

std::optional<int32_t> number_of(const Token& token) {
  if (token.too_long()) return std::nullopt;
  return parse_number(token.text);
}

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
  if (status == ReadStatus::kToken) [[likely]] {
    if (const auto number = number_of(token)) [[likely]] {
      value = *number;
      return Field::kNumber;
    }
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

std::string_view keyword_text(Kind kind) {
  switch (kind) {
    case Kind::kBuy:
      return "BUY";
    case Kind::kSell:
      return "SELL";
    case Kind::kCancel:
      return "CANCEL";
    case Kind::kNone:
      break;
  }
  return "";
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

// window_number for a token that read_short_number cannot decide.
[[gnu::noinline]] const char* window_number_by_from_chars(const char* p, const char* end,
                                                          int32_t& value) {
  const char* const start = p;
  if ((p = skip_plus(p, end)) == nullptr) return nullptr;
  const auto [stop, error] = std::from_chars(p, end, value);
  if (error != std::errc{} || stop == end || !is_token_space(*stop)) return nullptr;
  // However many leading zeros: past this length a token is no number.
  if (static_cast<size_t>(stop - start) > kMaxTokenLength) return nullptr;
  return stop;
}

// One number field at `p`, which must be the start of a token in a reader's
// window ending at `end`: on success, stores it and returns the end of the
// token, past the white-space byte that ends it. nullptr when the token is
// not a number or may go on past `end`.
inline const char* window_number(const char* p, const char* end, int32_t& value) {
  // The window's padding gives read_short_number the bytes it reads.
  const char* stop = read_short_number(p, value);
  if (stop == nullptr) [[unlikely]] {
    stop = window_number_by_from_chars(p, end, value);
  }
  return stop != nullptr && stop < end ? stop + 1 : nullptr;
}

// Whether the keyword `word` (padded with NULs to 8 bytes) begins `p` as a
// whole token. The window's padding keeps the 8-byte read in bounds.
inline bool starts_with_keyword(const char* p, uint64_t word, size_t length) {
  const uint64_t head = load_le64(p);
  const uint64_t mask = ~uint64_t{0} >> (64 - 8 * length);
  return (head & mask) == word && is_token_space(p[length]);
}

// A keyword's bytes as one little-endian word, for starts_with_keyword.
constexpr uint64_t keyword_word(std::string_view keyword) {
  uint64_t word = 0;
  for (size_t i = keyword.size(); i-- > 0;) {
    word = word << 8 | static_cast<unsigned char>(keyword[i]);
  }
  return word;
}

// The number field after the white space at `p`, as window_number reads it.
inline const char* window_field(const char* p, const char* end, int32_t& value) {
  while (is_token_space(*p)) ++p;
  return p < end ? window_number(p, end, value) : nullptr;
}

// The common message read in one pass over the reader's window: a keyword
// and the numbers it takes, all complete in the buffer. On anything else it
// consumes nothing and returns false, and the message is read token by
// token; both ways read the same message.
inline bool read_message_in_window(TokenReader& in, Message& message) {
  const std::string_view window = in.window();
  const char* p = window.data();
  const char* const end = p + window.size();
  while (is_token_space(*p)) ++p;
  // Past a keyword and the white-space byte that ends it.
  Kind kind;
  if (starts_with_keyword(p, keyword_word("BUY"), 3)) {
    kind = Kind::kBuy;
    p += 4;
  } else if (starts_with_keyword(p, keyword_word("SELL"), 4)) {
    kind = Kind::kSell;
    p += 5;
  } else if (starts_with_keyword(p, keyword_word("CANCEL"), 6)) {
    if ((p = window_field(p + 7, end, message.k)) == nullptr) return false;
    message.kind = Kind::kCancel;
    in.consume(static_cast<size_t>(p - window.data()));
    return true;
  } else {
    return false;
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
  if (const auto count = number_of(token)) return CountResult{CountResult::Status::kCount, *count};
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

}  // namespace

void carry_out(Session& s, const Message& message, int32_t index, LineSink& out) {
  switch (message.kind) {
    case Kind::kNone:
      break;
    case Kind::kBuy:
      process_buy(s.order_table.put(index, Order{index, message.quantity, message.price}),
                  s.buy_book, s.sell_book, out);
      break;
    case Kind::kSell:
      process_sell(s.order_table.put(index, Order{index, message.quantity, message.price}),
                   s.sell_book, s.buy_book, out);
      break;
    case Kind::kCancel: {
      // Only an earlier, accepted BUY or SELL can be cancelled; anything else
      // names no order and changes nothing.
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

StepResult process_message(Session& session, TokenReader& in, int32_t index, LineSink& out,
                           LineSink& err) {
  Message message;
  if (!read_message(in, index, message, err)) return StepResult::kInputFailed;
  carry_out(session, message, index, out);
  return out.failed() ? StepResult::kOutputFailed : StepResult::kDone;
}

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
