/*
 * Turns one line of text into a trade, a quote or a reason why it is neither. A strict pass over
 * the bytes tries the expected layout first; when it fails, a second reader splits the line into
 * fields, accepts looser spacing and finds the reason to report. The second starts from a fresh
 * result, so values the first had filled in do not carry over.
 */
#include "report_line.h"

#include <cstddef>
#include <cstdint>

#include "fields.h"

namespace {

// The lines as matcher writes them, one space between fields, read in one
// pass over the bytes. Each reader takes what it reads from the front of
// what is left, or fails.
class Canonical {
 public:
  // A cursor over the line, whose bytes must stay in place meanwhile. A reader that fails may
  // already have moved it, so the whole attempt is given up rather than resumed.
  explicit Canonical(std::string_view line) : p_(line.data()), end_(line.data() + line.size()) {}

  bool word(std::string_view w) {
    // The length is compared first, so that the view stays within the line.
    if (static_cast<size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) {
      return false;
    }
    p_ += w.size();
    return true;
  }
  bool space() {
    if (p_ == end_ || *p_ != ' ') return false;
    ++p_;
    return true;
  }
  bool at_end() const { return p_ == end_; }

  bool unsigned_number(uint64_t& value) {
    const char* const start = p_;
    uint64_t v = 0;
    // A byte below '0' turns into a huge unsigned number, so one comparison covers both ends of
    // the digit range. A run of more than 20 digits may wrap v, but the digit count below refuses
    // it.
    while (p_ < end_ && static_cast<unsigned>(*p_ - '0') <= 9) {
      v = v * 10 + static_cast<unsigned>(*p_++ - '0');
    }
    const auto digits = static_cast<size_t>(p_ - start);
    // Up to nineteen digits fit; twenty may, which their text tells.
    if (digits == 0 || digits > 20 ||
        (digits == 20 && std::string_view(start, 20) > std::string_view("18446744073709551615"))) {
      return false;
    }
    value = v;
    return true;
  }
  bool int32_number(int32_t& value) {
    const bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    const char* const start = p_;
    // Eleven digits are enough to tell a number out of range.
    const char* const stop = end_ - p_ > 11 ? p_ + 11 : end_;
    int64_t v = 0;
    while (p_ < stop && static_cast<unsigned>(*p_ - '0') <= 9) v = v * 10 + (*p_++ - '0');
    // With its minus sign 2147483648 passes, as -v equals INT32_MIN; without one it fails. A minus
    // sign with no digit after it fails too.
    if (p_ == start || (negative ? -v < INT32_MIN : v > INT32_MAX)) return false;
    value = static_cast<int32_t>(negative ? -v : v);
    return true;
  }

 private:
  const char* p_;
  const char* end_;
};

bool read_canonical(std::string_view line, ReportLine& result) {
  Canonical c(line);
  if (c.word("QUOTE ")) {
    Quote& q = result.quote;
    if (!c.unsigned_number(q.bid_total) || !c.space() || !c.int32_number(q.bid) || !c.word(" - ") ||
        !c.unsigned_number(q.ask_total) || !c.space() || !c.int32_number(q.ask) || !c.at_end()) {
      return false;
    }
    result.kind = LineKind::kQuote;
    return true;
  }
  Trade& t = result.trade;
  if (!c.word("TRADE ") || !c.int32_number(t.quantity) || t.quantity <= 0 || !c.space() ||
      !c.int32_number(t.price)) {
    return false;
  }
  if (!c.at_end()) {
    // With --fills, two message numbers follow the price.
    uint64_t incoming = 0;
    // Read as unsigned, so a minus sign is refused, and held to INT32_MAX so that the casts below
    // keep the value.
    uint64_t resting = 0;
    if (!c.space() || !c.unsigned_number(incoming) || !c.space() || !c.unsigned_number(resting) ||
        !c.at_end() || incoming == 0 || incoming > INT32_MAX || resting == 0 ||
        resting > INT32_MAX) {
      return false;
    }
    t.incoming = static_cast<int32_t>(incoming);
    t.resting = static_cast<int32_t>(resting);
  }
  result.kind = LineKind::kTrade;
  return true;
}

// Any line, with the reason when it is neither a TRADE nor a QUOTE line.
ReportLine read_any(std::string_view line) {
  Fields fields(line);
  ReportLine result;
  const std::string_view word = fields.next();
  if (word == "QUOTE") {
    const std::string_view bid_total = fields.next();
    const std::string_view bid = fields.next();
    const std::string_view dash = fields.next();
    const std::string_view ask_total = fields.next();
    const std::string_view ask = fields.next();
    // next() returns empty views once the line runs out, so an empty ask means fewer than six
    // fields; the extra next() catches a seventh.
    if (ask.empty() || dash != "-" || !fields.next().empty()) {
      result.error = "a QUOTE line is QUOTE <total> <price> - <total> <price>";
    } else if (!parse_unsigned(bid_total, result.quote.bid_total) ||
               !parse_unsigned(ask_total, result.quote.ask_total)) {
      result.error = "a QUOTE total is not an integer from 0 to 18446744073709551615";
    } else if (!parse_int32(bid, result.quote.bid) || !parse_int32(ask, result.quote.ask)) {
      result.error = "a QUOTE price is not an integer from -2147483648 to 2147483647";
    } else {
      result.kind = LineKind::kQuote;
    }
    return result;
  }
  if (word == "TRADE") {
    const std::string_view quantity = fields.next();
    const std::string_view price = fields.next();
    const std::string_view incoming = fields.next();
    const std::string_view resting = fields.next();
    // Three or five fields pass, the word included: incoming without resting is refused, and so is
    // a sixth field.
    if (price.empty() || (!incoming.empty() && resting.empty()) || !fields.next().empty()) {
      result.error =
          "a TRADE line is TRADE <quantity> <price>, or with --fills "
          "TRADE <quantity> <price> <incoming> <resting>";
    } else if (!parse_int32(quantity, result.trade.quantity) || result.trade.quantity <= 0) {
      result.error = "the TRADE quantity is not an integer from 1 to 2147483647";
    } else if (!parse_int32(price, result.trade.price)) {
      result.error = "the TRADE price is not an integer from -2147483648 to 2147483647";
    } else if (!incoming.empty() &&
               (!parse_int32(incoming, result.trade.incoming) || result.trade.incoming <= 0 ||
                !parse_int32(resting, result.trade.resting) || result.trade.resting <= 0)) {
      result.error = "a TRADE message number is not an integer from 1 to 2147483647";
    } else {
      result.kind = LineKind::kTrade;
    }
    return result;
  }
  // A blank line ends here as well, its first field being empty.
  result.error = "neither a TRADE nor a QUOTE line";
  return result;
}

}  // namespace

ReportLine read_report_line(std::string_view line) {
  ReportLine result;
  // "TRADE  5 100", with two spaces, fails here at the quantity and is then accepted by read_any;
  // so is "TRADE 5 100" followed by a carriage return.
  if (read_canonical(line, result)) return result;
  return read_any(line);
}
