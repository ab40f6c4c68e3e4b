/*
 * Replays a text of BUY, SELL and CANCEL messages on a book kept as one unsorted vector, and
 * builds the report as a string. naive_match splits the input, takes the first token as the
 * message count, then has Book match or cancel for each message and appends a QUOTE line. Ids
 * inside are zero-based message indexes, while CANCEL operands, rejected and the fill numbers
 * count from 1. rejected_numbers pulls the same one-based numbers out of diagnostic lines for
 * comparison.
 */
#include "naive_matcher.h"

#include <cstddef>

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> split(const std::string& input) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : input) {
    if (blank(c)) {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

bool to_number(const std::string& t, int64_t& value) {
  // The limit counts the sign and leading zeros, so an overlong token fails even if its value
  // would fit.
  if (t.size() > 4096) return false;
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    // The cap also keeps v * 10 from overflowing on long tokens. 2147483648 itself passes
    // uncapped, so it is accepted after a minus and refused without one.
    if (v > 2147483648LL) v = 2147483649LL;  // saturate: out of range either way
  }
  value = negative ? -v : v;
  return value >= -2147483648LL && value <= 2147483647LL;
}

bool is_keyword(const std::string& t) {
  return t == "BUY" || t == "SELL" || t == "CANCEL";
}

struct Resting {
  int64_t id;
  bool buy;
  int64_t price;
  int64_t quantity;
};

struct Book {
  std::vector<Resting> resting;

  // Index of the best resting order of the given side, or -1.
  int best(bool buy) const {
    int best = -1;
    for (size_t i = 0; i < resting.size(); ++i) {
      const Resting& r = resting[i];
      if (r.buy != buy) continue;
      if (best < 0) {
        best = static_cast<int>(i);
        continue;
      }
      const Resting& b = resting[static_cast<size_t>(best)];
      const bool better = buy ? r.price > b.price : r.price < b.price;
      // At equal prices the lower id, which is the earlier message, wins.
      if (better || (r.price == b.price && r.id < b.id)) best = static_cast<int>(i);
    }
    return best;
  }

  // A quantity of zero or less neither trades nor rests.
  void place(int64_t id, bool buy, int64_t quantity, int64_t price, bool fills, std::string& out) {
    while (quantity > 0) {
      const int b = best(!buy);
      if (b < 0) break;
      Resting& r = resting[static_cast<size_t>(b)];
      // A buy at 103 takes asks at 101 and 103 but stops at 104; each trade prints the resting
      // order's price.
      if (buy ? price < r.price : price > r.price) break;
      const int64_t fill = quantity < r.quantity ? quantity : r.quantity;
      out += "TRADE ";
      out += std::to_string(fill);
      out += ' ';
      out += std::to_string(r.price);
      if (fills) out += " " + std::to_string(id + 1) + " " + std::to_string(r.id + 1);
      out += '\n';
      quantity -= fill;
      r.quantity -= fill;
      // Erasing comes last because it invalidates r and shifts later indexes; the next pass
      // searches afresh.
      if (r.quantity == 0) resting.erase(resting.begin() + b);
    }
    if (quantity > 0) resting.push_back(Resting{id, buy, price, quantity});
  }

  // An id no longer resting, filled or already cancelled, changes nothing.
  void cancel(int64_t id) {
    for (size_t i = 0; i < resting.size(); ++i) {
      if (resting[i].id == id) {
        resting.erase(resting.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  std::string side(bool buy) const {
    const int b = best(buy);
    if (b < 0) return buy ? " 0 0" : " 0 99999";
    const int64_t price = resting[static_cast<size_t>(b)].price;
    int64_t total = 0;
    for (const Resting& r : resting) {
      if (r.buy == buy && r.price == price) total += r.quantity;
    }
    std::string text = " ";
    text += std::to_string(total);
    text += ' ';
    text += std::to_string(price);
    return text;
  }
};

}  // namespace

NaiveResult naive_match(const std::string& input, int64_t max_messages, bool fills) {
  NaiveResult result;
  const std::vector<std::string> tokens = split(input);
  if (tokens.empty()) return result;
  int64_t n = 0;
  if (!to_number(tokens[0], n)) {
    result.status = 1;
    return result;
  }
  size_t next = 1;
  Book book;
  std::vector<bool> accepted;  // by id: an accepted BUY or SELL
  // A negative count runs no messages. Once the tokens run out, each remaining message still
  // writes its QUOTE line.
  for (int64_t i = 0; i < n && i < max_messages; ++i) {
    accepted.push_back(false);
    if (next < tokens.size()) {
      const std::string& keyword = tokens[next++];
      // An unknown keyword takes no fields and is not rejected.
      const int fields = keyword == "CANCEL" ? 1 : (keyword == "BUY" || keyword == "SELL") ? 2 : 0;
      int64_t values[2] = {0, 0};
      bool ok = true;
      for (int f = 0; f < fields; ++f) {
        // The keyword stays unread and starts the next message: in "BUY 5 SELL 3 100" message 1 is
        // rejected and SELL is message 2.
        if (next >= tokens.size() || is_keyword(tokens[next])) {
          ok = false;
          break;
        }
        // A malformed number is still consumed and reading goes on, so "BUY x 100" uses up all
        // three tokens.
        if (!to_number(tokens[next++], values[f])) ok = false;
      }
      if (!ok) {
        result.rejected.push_back(i + 1);
      } else if (fields == 2) {
        accepted.back() = true;
        book.place(i, keyword == "BUY", values[0], values[1], fills, result.out);
      } else if (fields == 1) {
        const int64_t k = values[0];
        // Only earlier messages qualify, as the current one is number i + 1.
        if (k >= 1 && k <= i && accepted[static_cast<size_t>(k - 1)]) book.cancel(k - 1);
      }
    }
    result.out += "QUOTE";
    result.out += book.side(true);
    result.out += " -";
    result.out += book.side(false);
    result.out += '\n';
  }
  return result;
}

std::vector<int64_t> rejected_numbers(const std::vector<std::string>& diagnostics) {
  std::vector<int64_t> numbers;
  const std::string prefix = "matcher: message ";
  for (const std::string& line : diagnostics) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      // stoll stops at the first character after the digits.
      numbers.push_back(std::stoll(line.substr(prefix.size())));
    }
  }
  return numbers;
}
