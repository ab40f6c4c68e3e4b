// The real matcher against the naive one on random input, valid and
// malformed.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "memory_sink.h"
#include "message_loop.h"
#include "naive_matcher.h"
#include "order_table_check.h"
#include "scripted_run.h"

namespace {

class InputMaker {
 public:
  explicit InputMaker(uint32_t seed) : rng_(seed) {}

  std::string make(bool malformed) {
    const int messages = pick(0, 300);
    std::string in;
    // Sometimes declare fewer or more messages than follow.
    const int declared = chance(10) ? pick(-2, messages + 20) : messages;
    in += std::to_string(declared);
    const int mid = pick(-20, 120);
    // Now and then prices far enough apart to share the book's cache slots.
    const int spread = chance(25) ? pick(30, 300) : pick(1, 12);
    for (int i = 0; i < messages; ++i) {
      separate(in);
      const int kind = pick(0, 99);
      if (malformed && kind < 8) {
        in += junk();
        continue;
      }
      if (kind < 70) {
        in += kind % 2 ? "BUY" : "SELL";
        separate(in);
        in += field(malformed, pick(chance(5) ? -3 : 1, 50));
        separate(in);
        in += field(malformed, mid + pick(-spread, spread));
      } else {
        in += "CANCEL";
        separate(in);
        in += field(malformed, pick(-1, i + 3));
      }
    }
    if (chance(50)) in += '\n';
    return in;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(0, 99) < percent; }

  void separate(std::string& in) {
    static const char kBlanks[] = " \t\n\v\f\r";
    const int count = chance(80) ? 1 : pick(1, 4);
    for (int i = 0; i < count; ++i) in += kBlanks[chance(60) ? 0 : pick(0, 5)];
  }

  std::string field(bool malformed, int value) {
    if (malformed && chance(6)) return junk();
    std::string text = chance(3) ? "+" : chance(2) ? "00" : "";
    text += std::to_string(value);
    return text;
  }

  std::string junk() {
    static const char* const kJunk[] = {
        "buy",        "HOLD", "1e3",     "10.5", "+-5", "-",    "+",      "0x10",
        "2147483648", "BUYS", "\x1b[0m", "5abc", "BUY", "SELL", "CANCEL", "-2147483649"};
    // Long tokens on both sides of the length limit: numbers up to it.
    if (chance(2)) return std::string(static_cast<size_t>(pick(4090, 4100)), '0') + "5";
    if (chance(2)) return std::string(static_cast<size_t>(pick(4090, 4100)), '7');
    return kJunk[pick(0, static_cast<int>(std::size(kJunk)) - 1)];
  }

  std::mt19937 rng_;
};

// The messages of `input` carried out one by one in `session`, the book and
// the order table audited after each; returns the first fault, or "".
std::string audit_each_message(const std::string& input, Session& session) {
  MemorySource source(input);
  TokenReader in(source);
  MemorySink out;
  MemorySink err;
  const CountResult count = read_count(in);
  if (count.status != CountResult::Status::kCount) return "";
  std::vector<bool> is_buy;  // by id
  const IsBuyOrder is_buy_order = [&](int32_t id) { return is_buy[static_cast<size_t>(id)]; };
  for (int32_t id = 0; id < count.count; ++id) {
    Message message;
    if (!read_message(in, id, message, err)) return "a memory read failed";
    is_buy.push_back(message.kind == Message::Kind::kBuy);
    carry_out(session, message, id, out);
    const std::string fault = book_and_table_fault(session.buy_book, session.sell_book,
                                                   is_buy_order, session.order_table);
    if (!fault.empty()) return "after message " + std::to_string(id + 1) + ": " + fault;
  }
  return "";
}

TEST(DifferentialTest, RealMatchesNaiveOnRandomInput) {
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    InputMaker maker(seed);
    const std::string input = maker.make(/*malformed=*/seed % 3 == 0);
    const NaiveResult want = naive_match(input);

    // Half the runs with an order table of four-slot chunks and a two-cell
    // first index, so that slots are carved and reused and the index grows,
    // and with three-slot nodes in the sides' indexes, so that levels split
    // and merge them.
    Session session = seed % 2 == 0
                          ? Session(seed, OrderTable::Shape::small(2, 1), LevelShape{3, 3})
                          : Session(seed);
    // Whole-buffer reads and reads in small pieces, so that messages are
    // read both in one pass and token by token across seams.
    MemorySource source(input, seed % 4 == 0 ? input.size() : 1 + seed % 97);
    MemorySink out;
    MemorySink err;
    const int status = run_matcher(session, source, out, err);

    ASSERT_EQ(status, want.status) << "seed " << seed;
    ASSERT_EQ(out.text, want.out) << "seed " << seed << "\ninput:\n" << input;
    ASSERT_EQ(rejected_numbers(err.lines), want.rejected) << "seed " << seed;
    if (status != 0) {
      ASSERT_EQ(err.lines.size(), 1u) << "seed " << seed;
    }

    // The program's own sinks, a write per line and in blocks of a size
    // from a byte (shorter than any line) to the program's: the same
    // report and diagnostics, and the two streams merged alike. These runs
    // read ahead from the first message, the run above never on books so
    // small.
    const size_t block = seed % 5 == 0 ? kReportBlockBytes : 1 + seed * 37 % 400;
    std::string merged_by_lines;
    for (const size_t block_bytes : {size_t{0}, block}) {
      ScriptedIo io(input);
      io.scripts[0] = ScriptedIo::Script(input.size() + 1, static_cast<ssize_t>(1 + seed % 97));
      Session scripted = seed % 2 == 0
                             ? Session(seed, OrderTable::Shape::small(2, 1), LevelShape{3, 3})
                             : Session(seed);
      scripted.prefetch_from_levels = 0;
      BasicFdSource<ScriptedIo> scripted_input(0, io);
      ASSERT_EQ(run_scripted(io, scripted_input, block_bytes, scripted), want.status)
          << "seed " << seed << ", block " << block_bytes;
      ASSERT_EQ(io.out, want.out) << "seed " << seed << ", block " << block_bytes;
      ASSERT_EQ(io.err, err.text) << "seed " << seed << ", block " << block_bytes;
      if (block_bytes == 0) {
        merged_by_lines = io.merged;
      } else {
        ASSERT_EQ(io.merged, merged_by_lines) << "seed " << seed << ", block " << block_bytes;
      }
    }

    // Every third run again with the TRADE lines naming their orders,
    // reading ahead once a side holds a few levels, which it asks where a
    // message is cut by a read's end or left to the token reader.
    if (seed % 3 == 1) {
      const NaiveResult want_fills = naive_match(input, INT64_MAX, /*fills=*/true);
      Session named(seed, OrderTable::Shape::small(2, 1), LevelShape{3, 3});
      named.prefetch_from_levels = 1 + seed % 7;
      named.trades.name_orders();
      MemorySource named_source(input, 1 + seed % 53);
      MemorySink named_out;
      MemorySink named_err;
      ASSERT_EQ(run_matcher(named, named_source, named_out, named_err), want.status)
          << "seed " << seed;
      ASSERT_EQ(named_out.text, want_fills.out) << "seed " << seed << "\ninput:\n" << input;
    }

    Session audited(uint64_t{seed} * 7919, OrderTable::Shape::small(2, 1), LevelShape{3, 3});
    ASSERT_EQ(audit_each_message(input, audited), "") << "seed " << seed << "\ninput:\n" << input;
  }
}

}  // namespace
