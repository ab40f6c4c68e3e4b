#include "workload.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <queue>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every platform, unlike the
// standard distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int64_t between(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  bool percent(int p) { return between(0, 99) < p; }

 private:
  uint64_t state_;
};

class Writer {
 public:
  explicit Writer(int32_t messages) {
    text_.reserve(static_cast<size_t>(messages) * 16 + 16);
    number(messages);
    text_ += '\n';
  }
  void order(bool buy, int64_t quantity, int64_t price) {
    text_ += buy ? "BUY " : "SELL ";
    number(quantity);
    text_ += ' ';
    number(price);
    text_ += '\n';
  }
  void cancel(int64_t k) {
    text_ += "CANCEL ";
    number(k);
    text_ += '\n';
  }
  std::string take() { return std::move(text_); }

 private:
  void number(int64_t v) {
    char buffer[24];
    text_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  }
  std::string text_;
};

std::string market(int32_t messages, Random& rng) {
  Writer out(messages);
  int64_t mid = 100000;
  std::vector<int64_t> recent;  // message numbers of recent orders
  for (int32_t i = 1; i <= messages; ++i) {
    if (rng.percent(20)) mid += rng.between(-1, 1);
    if (!recent.empty() && rng.percent(30)) {
      const size_t pick =
          static_cast<size_t>(rng.between(0, static_cast<int64_t>(recent.size()) - 1));
      out.cancel(recent[pick]);
      recent.erase(recent.begin() + static_cast<std::ptrdiff_t>(pick));
      continue;
    }
    const bool buy = rng.percent(50);
    const bool cross = rng.between(0, 2) == 0;
    const int64_t offset = cross ? rng.between(0, 3) : rng.between(1, 20);
    // A buy crosses when it reaches the asks above the mid.
    const int64_t price =
        buy ? (cross ? mid + offset : mid - offset) : (cross ? mid - offset : mid + offset);
    out.order(buy, rng.between(1, 500), price);
    recent.push_back(i);
    if (recent.size() > 64) recent.erase(recent.begin());
  }
  return out.take();
}

std::string deep(int32_t messages, Random& rng) {
  Writer out(messages);
  constexpr int64_t kMid = 5000;
  constexpr int kLevels = 4;  // per side
  std::vector<int64_t> orders;
  for (int32_t i = 1; i <= messages; ++i) {
    if (!orders.empty() && rng.percent(10)) {
      const size_t pick =
          static_cast<size_t>(rng.between(0, static_cast<int64_t>(orders.size()) - 1));
      out.cancel(orders[pick]);
      orders[pick] = orders.back();
      orders.pop_back();
      continue;
    }
    const bool buy = rng.percent(50);
    if (rng.between(0, 999) == 0) {
      // A sweep through the other side's levels.
      out.order(buy, rng.between(2000, 20000), buy ? kMid + kLevels : kMid - kLevels);
      continue;
    }
    const int64_t level = rng.between(1, kLevels);
    out.order(buy, rng.between(1, 10), buy ? kMid - level : kMid + level);
    orders.push_back(i);
  }
  return out.take();
}

std::string wide(int32_t messages, Random& rng) {
  Writer out(messages);
  for (int32_t i = 1; i <= messages; ++i) {
    if (i > 1 && rng.percent(20)) {
      out.cancel(rng.between(1, i - 1));
      continue;
    }
    out.order(rng.percent(50), rng.between(1, 500), rng.between(-2147483648LL, 2147483647LL));
  }
  return out.take();
}

// The realistic shape keeps a book of its own, matched as matcher matches,
// so that it can place orders against the touch as it stands and cancel
// what it placed. Message numbers index the orders.
class Book {
 public:
  // What is left of an incoming order after it met the other side.
  int64_t match(bool buy, int64_t quantity, int64_t price) {
    Side& other = buy ? asks_ : bids_;
    while (quantity > 0 && !other.empty()) {
      const auto level = buy ? other.begin() : std::prev(other.end());
      if (buy ? level->first > price : level->first < price) break;
      std::deque<int32_t>& queue = level->second;
      int64_t& left = left_[static_cast<size_t>(queue.front())];
      const int64_t fill = std::min(left, quantity);
      left -= fill;
      quantity -= fill;
      if (left == 0) {
        queue.pop_front();
        if (queue.empty()) other.erase(level);
      }
    }
    return quantity;
  }
  void rest(bool buy, int32_t number, int64_t quantity, int64_t price) {
    if (left_.size() <= static_cast<size_t>(number)) left_.resize(static_cast<size_t>(number) + 1);
    left_[static_cast<size_t>(number)] = quantity;
    (buy ? bids_ : asks_)[price].push_back(number);
  }
  void cancel(bool buy, int32_t number, int64_t price) {
    int64_t& left = left_[static_cast<size_t>(number)];
    if (left == 0) return;
    left = 0;
    Side& side = buy ? bids_ : asks_;
    const auto level = side.find(price);
    std::deque<int32_t>& queue = level->second;
    queue.erase(std::find(queue.begin(), queue.end(), number));
    if (queue.empty()) side.erase(level);
  }
  std::optional<int64_t> best_bid() const {
    if (bids_.empty()) return std::nullopt;
    return std::prev(bids_.end())->first;
  }
  std::optional<int64_t> best_ask() const {
    if (asks_.empty()) return std::nullopt;
    return asks_.begin()->first;
  }

 private:
  using Side = std::map<int64_t, std::deque<int32_t>>;
  Side bids_;
  Side asks_;
  std::vector<int64_t> left_;  // by message number; 0 once filled or cancelled
};

// Geometric on 0, 1, 2, ... with the given mean, in integers alone so that
// every platform draws the same.
int64_t geometric(Random& rng, int64_t mean) {
  int64_t n = 0;
  while (rng.between(0, mean) != 0) ++n;
  return n;
}

// Up to 2550 messages, most of them long: the largest of three uniform draws.
int64_t long_life(Random& rng) {
  int64_t life = 0;
  for (int k = 0; k < 3; ++k) life = std::max(life, rng.between(50, 2550));
  return life;
}

int64_t lot(Random& rng) {
  const int64_t pick = rng.between(0, 99);
  if (pick < 55) return 100;
  if (pick < 70) return 200;
  if (pick < 82) return rng.between(1, 99);
  if (pick < 95) return 100 * rng.between(3, 5);
  return 1000;
}

// The realistic shape follows an hour of a real equity's order flow as
// the book sees it: about half the messages are cancels, nearly all of
// resting orders. Most orders are fleeting: placed one to five ticks from
// the mid, mostly at a price where nothing rests, and cancelled after a
// dozen messages or so while still at the front of their level. The rest
// make a sparse deeper book that stays up to 2550 messages, part of it
// queued at the round prices (multiples of ten ticks) nearest the mid,
// where fleeting orders also join now and then. A few orders take the
// other side's best. Every order that rests has its cancel planned, so
// the book keeps its size however long the run; the share of fleeting
// orders changes from one stretch of 8192 messages to the next, and the
// book's depth with it.
constexpr int kAggressive = 8;     // percent of orders sent at the other side's best
constexpr int kFleetingJoin = 15;  // percent of fleeting orders queued at a round price
constexpr int kLongJoin = 30;      // percent of the others queued at a round price

std::string realistic(int32_t messages, Random& rng) {
  Writer out(messages);
  Book book;
  struct Planned {
    int64_t due;  // message number at which it is cancelled
    int32_t number;
    bool buy;
    int64_t price;
    bool operator>(const Planned& o) const {
      return due != o.due ? due > o.due : number > o.number;
    }
  };
  std::priority_queue<Planned, std::vector<Planned>, std::greater<>> cancels;
  int64_t fair = 100000;
  int fleeting_percent = 58;  // of orders near the mid, soon cancelled
  for (int32_t i = 1; i <= messages; ++i) {
    if (i % 8192 == 0) fleeting_percent = static_cast<int>(rng.between(50, 74));
    if (!cancels.empty() && cancels.top().due <= i) {
      const Planned p = cancels.top();
      cancels.pop();
      out.cancel(p.number);
      book.cancel(p.buy, p.number, p.price);
      continue;
    }
    if (rng.percent(3)) fair += rng.between(-1, 1);
    const bool buy = rng.percent(50);
    const int64_t toward = buy ? 1 : -1;  // toward the other side
    const auto other = buy ? book.best_ask() : book.best_bid();
    const bool fleeting = rng.percent(fleeting_percent);
    int64_t price;
    if (other && rng.percent(kAggressive)) {
      price = *other + toward * rng.between(0, 1);
    } else {
      const int64_t round = buy ? (fair - 6) / 10 * 10 : (fair + 15) / 10 * 10;
      if (fleeting) {
        price = rng.percent(kFleetingJoin) ? round : fair - toward * rng.between(1, 5);
      } else if (rng.percent(kLongJoin)) {
        price = round - toward * 10 * rng.between(0, 2);
      } else {
        price = fair - toward * (6 + geometric(rng, 200));
      }
      // Passive orders stay passive, whatever the drift left on the other side.
      if (other && (buy ? price >= *other : price <= *other)) price = *other - toward;
    }
    const int64_t quantity = lot(rng);
    out.order(buy, quantity, price);
    const int64_t left = book.match(buy, quantity, price);
    if (left == 0) continue;
    book.rest(buy, i, left, price);
    const int64_t life = fleeting ? 1 + geometric(rng, 9) : long_life(rng);
    cancels.push({i + life, i, buy, price});
  }
  return out.take();
}

}  // namespace

std::optional<Shape> shape_named(std::string_view name) {
  for (Shape s : {Shape::kMarket, Shape::kDeep, Shape::kWide, Shape::kRealistic}) {
    if (name == shape_name(s)) return s;
  }
  return std::nullopt;
}

const char* shape_name(Shape shape) {
  switch (shape) {
    case Shape::kMarket:
      return "market";
    case Shape::kDeep:
      return "deep";
    case Shape::kWide:
      return "wide";
    case Shape::kRealistic:
      return "realistic";
  }
  return "";
}

std::string make_workload(Shape shape, int32_t messages, uint64_t seed) {
  Random rng(seed);
  switch (shape) {
    case Shape::kMarket:
      return market(messages, rng);
    case Shape::kDeep:
      return deep(messages, rng);
    case Shape::kWide:
      return wide(messages, rng);
    case Shape::kRealistic:
      return realistic(messages, rng);
  }
  return "";
}
