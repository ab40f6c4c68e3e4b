#include "message_loop.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "number.h"
#include "quoted_token.h"
#include "report/report.h"

namespace {

enum class Keyword { kNone, kBuy, kSell, kCancel };

Keyword keyword_of(const Token& token) {
  const std::string_view t = token.text;
  switch (token.length) {
    case 3:
      return t == "BUY" ? Keyword::kBuy : Keyword::kNone;
    case 4:
      return t == "SELL" ? Keyword::kSell : Keyword::kNone;
    case 6:
      return t == "CANCEL" ? Keyword::kCancel : Keyword::kNone;
    default:
      return Keyword::kNone;
  }
}

constexpr std::string_view kNotANumber = " is not an integer from -2147483648 to 2147483647";

std::optional<int32_t> number_of(const Token& token) {
  if (token.too_long()) return std::nullopt;
  return parse_number(token.text);
}

enum class Field { kNumber, kMalformed, kKeyword, kEnded, kInputFailed };

// Reads one number field of a message. A keyword is left unread, to begin
// the next message. Any problem is described at the end of `problems`.
Field read_field(TokenReader& in, std::string_view name, int32_t& value, std::string& problems) {
  Token token;
  const ReadStatus status = in.next(token);
  if (status == ReadStatus::kError) return Field::kInputFailed;
  if (status == ReadStatus::kToken) {
    if (const auto number = number_of(token)) {
      value = *number;
      return Field::kNumber;
    }
  }
  if (!problems.empty()) problems += "; ";
  problems += name;
  if (status == ReadStatus::kEnd) {
    problems += " missing at end of input";
    return Field::kEnded;
  }
  if (keyword_of(token) != Keyword::kNone) {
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

// Reads the fields named in `names` in turn. Returns false when a read
// failed; otherwise `problems` is empty exactly when every field is a
// number. After a missing field nothing more is read.
bool read_fields(TokenReader& in, std::initializer_list<std::string_view> names, int32_t* values,
                 std::string& problems) {
  for (const std::string_view name : names) {
    switch (read_field(in, name, *values++, problems)) {
      case Field::kInputFailed:
        return false;
      case Field::kEnded:
      case Field::kKeyword:
        return true;
      case Field::kNumber:
      case Field::kMalformed:
        break;
    }
  }
  return true;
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

void report_rejected(LineSink& err, int32_t index, std::string_view keyword,
                     const std::string& problems) {
  std::string line = "matcher: message ";
  line += std::to_string(int64_t{index} + 1);
  line += ": ";
  line += keyword;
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

// Returns false when a read failed.
bool dispatch(Session& s, TokenReader& in, int32_t index, const Token& token, LineSink& out,
              LineSink& err) {
  const Keyword keyword = keyword_of(token);
  if (keyword == Keyword::kNone) return true;
  std::string problems;
  if (keyword == Keyword::kCancel) {
    int32_t k = 0;
    if (!read_fields(in, {"message number"}, &k, problems)) return false;
    if (!problems.empty()) {
      report_rejected(err, index, "CANCEL", problems);
      return true;
    }
    // Only an earlier, accepted BUY or SELL can be cancelled; anything else
    // names no order and changes nothing.
    if (k < 1 || k > index) return true;
    if (Order* order = s.order_table.find(k - 1)) {
      cancel_in_side(*order, s.buy_book);
      cancel_in_side(*order, s.sell_book);
    }
    return true;
  }
  int32_t fields[2] = {0, 0};
  if (!read_fields(in, {"quantity", "price"}, fields, problems)) return false;
  const bool buy = keyword == Keyword::kBuy;
  if (!problems.empty()) {
    report_rejected(err, index, buy ? "BUY" : "SELL", problems);
    return true;
  }
  Order& order = s.order_table.put(index, Order{index, fields[0], fields[1]});
  if (buy) {
    process_buy(order, s.buy_book, s.sell_book, out);
  } else {
    process_sell(order, s.sell_book, s.buy_book, out);
  }
  return true;
}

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

StepResult process_message(Session& session, TokenReader& in, int32_t index, LineSink& out,
                           LineSink& err) {
  Token token;
  switch (in.next(token)) {
    case ReadStatus::kError:
      return StepResult::kInputFailed;
    case ReadStatus::kEnd:
      break;  // input ended early: an empty message that changes nothing
    case ReadStatus::kToken:
      if (!dispatch(session, in, index, token, out, err)) return StepResult::kInputFailed;
      break;
  }
  write_quote(out, best_level(session.buy_book), best_level(session.sell_book));
  return out.failed() ? StepResult::kOutputFailed : StepResult::kDone;
}

int run_matcher(Session& session, ByteSource& input, LineSink& out, LineSink& err) {
  int32_t index = 0;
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
    report_fatal(err, index, "out of memory");
    return 1;
  }
}
