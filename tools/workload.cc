#include "workload.h"

#include <algorithm>
#include <charconv>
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

}  // namespace

std::optional<Shape> shape_named(std::string_view name) {
  for (Shape s : {Shape::kMarket, Shape::kDeep, Shape::kWide}) {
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
  }
  return "";
}
