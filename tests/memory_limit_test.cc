// The binary under a small address-space limit (RLIMIT_AS, as `ulimit -v`).
// AddressSanitizer reserves vast address space, so these tests carry the
// label "memlimit" and run against the plain build only.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "subprocess.h"
#include "temp_dir.h"

namespace {

// Runs the matcher on `input`, from a file and to a file (the reports run
// to many MiB), under an address-space limit of `limit` bytes; checks that
// the run ended well and returns its report.
std::string run_within(const std::string& input, size_t limit) {
  TempDir dir;
  ChildSetup setup;
  setup.stdin_path = dir.write("in.txt", input);
  setup.stdout_path = (dir.path() / "out.txt").string();
  setup.address_space_limit = limit;
  const RunResult r = run_child(MATCHER_BINARY, "", setup);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::ifstream out_file(setup.stdout_path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(out_file)), std::istreambuf_iterator<char>());
}

constexpr size_t kMiB = size_t{1} << 20;

TEST(MemoryLimitTest, ALargeBookRunsOutCleanly) {
  // Two million bids at prices of their own need far more than 96 MiB.
  constexpr int kOrders = 2000000;
  std::string input = std::to_string(kOrders) + "\n";
  for (int i = 0; i < kOrders; ++i) input += "BUY 1 " + std::to_string(1000000 + 7 * i) + "\n";
  TempDir dir;
  ChildSetup setup;
  setup.stdin_path = dir.write("book.txt", input);
  setup.address_space_limit = 96 * kMiB;
  const RunResult r = run_child(MATCHER_BINARY, "", setup);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.signal, 0);
  ASSERT_EQ(count_lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find(": out of memory"), std::string::npos) << r.err;
  // Every line written before is whole and right: the i-th QUOTE shows the
  // i-th, highest, bid.
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  const size_t lines = count_lines(r.out);
  EXPECT_GT(lines, 1000u);
  EXPECT_LT(lines, static_cast<size_t>(kOrders));
  size_t start = 0;
  for (size_t i = 0; i < lines; ++i) {
    const size_t end = r.out.find('\n', start);
    const std::string want = "QUOTE 1 " + std::to_string(1000000 + 7 * i) + " - 0 99999";
    ASSERT_EQ(r.out.substr(start, end - start), want) << "line " << i + 1;
    start = end + 1;
  }
}

TEST(MemoryLimitTest, AHugeCountNeedsNoMemoryForItself) {
  ChildSetup setup;
  setup.ignore_sigpipe = false;
  setup.address_space_limit = 32 * kMiB;
  Child child(MATCHER_BINARY, setup);
  ASSERT_TRUE(child.send("2147483647\nSELL 5 10\nBUY 2 10\n"));
  child.close_input();
  std::string want = "QUOTE 0 0 - 5 10\nTRADE 2 10\n";
  for (int i = 0; i < 5000; ++i) want += "QUOTE 0 0 - 3 10\n";
  EXPECT_EQ(child.read_lines(5002), want);
  child.close_output();
  const RunResult r = child.finish();
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
}

TEST(MemoryLimitTest, AHugeTokenIsReadInBoundedMemory) {
  ChildSetup setup;
  setup.address_space_limit = 32 * kMiB;
  Child child(MATCHER_BINARY, setup);
  ASSERT_TRUE(child.send("2 "));
  const std::string chunk(kMiB, 'A');
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(child.send(chunk));
  ASSERT_TRUE(child.send(" BUY 1 1\n"));
  const RunResult r = child.finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "QUOTE 0 0 - 0 99999\nQUOTE 1 1 - 0 99999\n");
  EXPECT_EQ(r.err, "");
}

// Memory follows the live book, not the messages read: millions of orders
// that finish soon after they arrive fit a limit in which one table slot
// per message would not, and cancels of the oldest orders still work: of one
// that rests, of one long filled and of one long cancelled.
TEST(MemoryLimitTest, ALongRunOfShortLivedOrdersNeedsLittleMemory) {
  constexpr int32_t kBlocks = 1000000;  // four messages each
  constexpr int32_t kMessages = 2 + 4 * kBlocks + 4;
  std::string input = std::to_string(kMessages) + "\nBUY 5 10\nSELL 3 1000\n";
  std::string want = "QUOTE 5 10 - 0 99999\nQUOTE 5 10 - 3 1000\n";
  for (int32_t b = 0; b < kBlocks; ++b) {
    // A bid that a sell fills at once, and an ask that is cancelled.
    input += "BUY 1 500\nSELL 1 500\nSELL 2 900\nCANCEL " + std::to_string(5 + 4 * b) + "\n";
    want +=
        "QUOTE 1 500 - 3 1000\nTRADE 1 500\nQUOTE 5 10 - 3 1000\nQUOTE 5 10 - 2 900\n"
        "QUOTE 5 10 - 3 1000\n";
  }
  // The long filled bid of message 3, the resting bid of message 1, the long
  // cancelled ask of message 5, the resting ask of message 2.
  input += "CANCEL 3\nCANCEL 1\nCANCEL 5\nCANCEL 2\n";
  want += "QUOTE 5 10 - 3 1000\nQUOTE 0 0 - 3 1000\nQUOTE 0 0 - 3 1000\nQUOTE 0 0 - 0 99999\n";

  // A slot per message would take 48 MB.
  const std::string out = run_within(input, 32 * kMiB);
  ASSERT_EQ(out.size(), want.size());
  const auto [got_at, want_at] = std::mismatch(out.begin(), out.end(), want.begin());
  EXPECT_TRUE(got_at == out.end()) << "first difference at byte " << (got_at - out.begin());
}

// Memory follows the orders resting at once, not how they lie among the
// messages: one or two orders rest in every run of 4096 messages, on its
// last message numbers, with unrecognised words between, over 8M messages.
// A table that kept a slot for every message of a run in which an order
// rests would need 48 KiB per run, 96 MiB in all. At the end, cancels of
// the first and the last orders still find them.
TEST(MemoryLimitTest, OrdersRestingFarApartNeedMemoryForThemselvesOnly) {
  constexpr int32_t kRuns = 2048;
  constexpr int32_t kRun = 4096;
  for (const bool two_per_run : {false, true}) {
    SCOPED_TRACE(two_per_run ? "two per run" : "one per run");
    std::string filler;
    for (int32_t i = 0; i < kRun - 2; ++i) filler += "X\n";
    std::string input = std::to_string(kRuns * kRun + 3) + "\n";
    input.reserve(static_cast<size_t>(kRuns) * (filler.size() + 32));
    for (int32_t run = 0; run < kRuns; ++run) {
      input += filler;
      input += two_per_run ? "BUY 1 100\nSELL 1 200\n" : "X\nBUY 1 100\n";
    }
    const int32_t first_buy = two_per_run ? kRun - 1 : kRun;
    const int32_t last_buy = (kRuns - 1) * kRun + first_buy;
    input += "CANCEL " + std::to_string(first_buy) + "\nCANCEL " + std::to_string(last_buy) +
             "\nCANCEL " + std::to_string(two_per_run ? last_buy + 1 : last_buy - 1) + "\n";

    const std::string out = run_within(input, 32 * kMiB);
    const std::string n = std::to_string(kRuns);
    const std::string asks = two_per_run ? " - " + n + " 200\n" : " - 0 99999\n";
    // The last run's QUOTE, then one per cancel; the third cancel names
    // the last ask, or a filler word before the last bid.
    const std::string n_less = std::to_string(kRuns - 1);
    const std::string n_less2 = std::to_string(kRuns - 2);
    std::string want_tail;
    for (const std::string* bids : {&n, &n_less, &n_less2}) {
      want_tail += "QUOTE ";
      want_tail += *bids;
      want_tail += " 100";
      want_tail += asks;
    }
    want_tail += "QUOTE ";
    want_tail += n_less2;
    want_tail += " 100";
    want_tail += two_per_run ? " - " + n_less + " 200\n" : asks;
    ASSERT_GE(out.size(), want_tail.size());
    EXPECT_EQ(out.substr(out.size() - want_tail.size()), want_tail);
    EXPECT_EQ(static_cast<int64_t>(std::count(out.begin(), out.end(), '\n')),
              int64_t{kRuns} * kRun + 3);
  }
}

// How an input thins each inner node's 17 leaves of 5 entries: the asks
// cancelled from the first of a leaf.
struct Thinning {
  int32_t leaf;
  int32_t cancels;
};

// Two of a leaf, then all of the next, which at its third cancel is short
// while its neighbour holds the least it may, so that the two merge: the
// node keeps 11 leaves of 3 entries, the fewest either may hold.
std::vector<Thinning> thirds() {
  std::vector<Thinning> plan;
  for (int32_t j = 1; j < 12; j += 2) {
    plan.push_back({j - 1, 2});
    plan.push_back({j, 5});
  }
  for (int32_t j = 12; j < 17; ++j) plan.push_back({j, 2});
  return plan;
}

// Every leaf at 2 entries, and the node at 17: what a tree whose leaves may
// hold a quarter of their slots, and whose inner nodes half, keeps as it is.
std::vector<Thinning> quarters() {
  std::vector<Thinning> plan(17);
  for (int32_t j = 0; j < 17; ++j) plan[static_cast<size_t>(j)] = {j, 3};
  return plan;
}

// A book that holds as much memory as it can for the orders resting at its
// peak (doc/design.md, "A bound on memory"): asks at prices of their own,
// in ascending order, so that leaves split with 5 entries and inner nodes
// with 17 children; each inner node, once a split has left it behind,
// thinned by `plan`, so that the book never holds much more than it ends
// with; then orders of quantity 0, which never rest, that double the ring
// to 8 cells per order and then move every order to the index, which
// doubles to 4 cells per entry as the last one moves. Returns the input and
// sets `peak` to the most orders it has resting at once.
std::string costly_book(int32_t orders, const std::vector<Thinning>& plan, int32_t& peak) {
  std::vector<std::string> lines;
  std::vector<size_t> ask_message;  // the message number of each ask
  // Leaf j of inner node n holds asks 5 (17 n + j) to 5 (17 n + j) + 4.
  const auto leaf = [](int32_t node, int32_t j) { return 5 * (17 * node + j); };
  int32_t asks = 0;
  int32_t cancels = 0;
  int32_t thinned = 0;
  peak = 0;
  while (asks - cancels < orders) {
    lines.push_back("SELL 1 " + std::to_string(1000 + asks));
    ask_message.push_back(lines.size());
    ++asks;
    peak = std::max(peak, asks - cancels);
    // The ask that makes leaf 17 n + 33 splits inner node n off.
    if (asks != leaf(thinned, 33) + 4) continue;
    for (const Thinning& step : plan) {
      for (int32_t i = 0; i < step.cancels; ++i) {
        const auto ask = static_cast<size_t>(leaf(thinned, step.leaf)) + static_cast<size_t>(i);
        lines.push_back("CANCEL " + std::to_string(ask_message[ask]));
        ++cancels;
      }
    }
    ++thinned;
  }
  // The first orders of quantity 0 grow the ring to 8 cells per order, the
  // book having held a quarter as many orders as it has cells; a ring's
  // length more moves them all.
  const int32_t movers = 9 * orders + 65536;
  std::string input = std::to_string(lines.size() + static_cast<size_t>(movers)) + "\n";
  for (const std::string& line : lines) input += line + "\n";
  for (int32_t i = 0; i < movers; ++i) input += "BUY 0 1\n";
  return input;
}

// The bound of doc/design.md: peak resident memory at most 1.5 MiB and 220
// bytes per order resting at the peak, on the book the bound's derivation
// names as the costliest and on the one that a tree of looser bounds let
// reach 250 bytes per order.
TEST(MemoryLimitTest, TheCostliestBooksFitTheBound) {
#ifndef __OPTIMIZE__
  // The fixed part of the bound counts an optimized program's code and
  // stack; an unoptimized one needs most of a megabyte more of both.
  GTEST_SKIP() << "the bound holds for optimized builds";
#endif
  struct Case {
    const char* name;
    std::vector<Thinning> plan;
    bool costliest;
  };
  for (const Case& c : {Case{"leaves of 3, inner nodes of 11", thirds(), true},
                        Case{"leaves of 2, inner nodes of 17", quarters(), false}}) {
    SCOPED_TRACE(c.name);
    // One above a power of two, so that the last order to move doubles the
    // index.
    constexpr int32_t kOrders = (1 << 16) + 1;
    int32_t peak = 0;
    const std::string input = costly_book(kOrders, c.plan, peak);
    TempDir dir;
    ChildSetup setup;
    setup.stdin_path = dir.write("in.txt", input);
    setup.stdout_path = (dir.path() / "out.txt").string();
    const std::string rss_path = (dir.path() / "rss.txt").string();
    setup.args = {rss_path, MATCHER_BINARY};
    const RunResult r = run_child(PEAK_RSS_BINARY, "", setup);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    long peak_rss_kib = 0;
    ASSERT_TRUE(std::ifstream(rss_path) >> peak_rss_kib);
    EXPECT_EQ(r.err, "");
    // The best ask is the first leaf's first that was not cancelled.
    std::ifstream out(setup.stdout_path, std::ios::binary);
    out.seekg(-19, std::ios::end);
    std::string tail(19, '\0');
    out.read(tail.data(), 19);
    EXPECT_EQ(tail, "QUOTE 0 0 - 1 " + std::to_string(1000 + c.plan[0].cancels) + "\n");
    EXPECT_GE(peak, kOrders);
    EXPECT_LE(peak, kOrders + 256);
    const long bound_kib = static_cast<long>((int64_t{1536} * 1024 + 220 * int64_t{peak}) / 1024);
    EXPECT_LE(peak_rss_kib, bound_kib);
    // The costliest comes near the bound, or it is not the costliest: within
    // an eighth, which the other book, at 2 levels a leaf, stays below.
    if (c.costliest) {
      EXPECT_GE(peak_rss_kib, bound_kib * 7 / 8);
    }
  }
}

// Just above the smallest limit at which the program starts at all, memory
// runs out before any message, even before the C++ runtime has set aside
// its pool for exceptions. Every limit from there up must end in a clean
// exit: the whole report, or whole lines of it, one diagnostic and status 1.
TEST(MemoryLimitTest, EveryLimitAtWhichTheProgramStartsEndsCleanly) {
  const std::string input = "5\nSELL 5 101\nSELL 3 101\nBUY 6 102\nCANCEL 2\nBUY 1 100\n";
  const std::string report =
      "QUOTE 0 0 - 5 101\nQUOTE 0 0 - 8 101\nTRADE 5 101\nTRADE 1 101\nQUOTE 0 0 - 2 101\n"
      "QUOTE 0 0 - 0 99999\nQUOTE 1 100 - 0 99999\n";
  constexpr size_t kKiB = 1024;
  auto run_at = [&](size_t limit) {
    ChildSetup setup;
    setup.address_space_limit = limit;
    return run_child(MATCHER_BINARY, input, setup);
  };
  // Below some limit the program never starts: the kernel cannot set up the
  // process (SIGSEGV), and a little above that the loader cannot map the C
  // library (status 127). Find the top of the loader's band.
  auto loader_fails = [](const RunResult& r) { return r.signal == 0 && r.exit_code == 127; };
  size_t low = 64 * kKiB;
  while (!loader_fails(run_at(low))) {
    low *= 2;
    ASSERT_LT(low, 64 * kMiB) << "the loader never failed";
  }
  size_t high = 64 * kMiB;
  ASSERT_EQ(run_at(high).exit_code, 0);
  while (high - low > 4 * kKiB) {
    const size_t mid = (low + high) / 2;
    (loader_fails(run_at(mid)) ? low : high) = mid;
  }
  int clean_failures = 0;
  for (size_t limit = high; limit < high + 2 * kMiB; limit += 8 * kKiB) {
    SCOPED_TRACE("limit " + std::to_string(limit / kKiB) + " KiB");
    const RunResult r = run_at(limit);
    ASSERT_EQ(r.signal, 0) << r.err;
    if (loader_fails(r)) continue;  // the loader's band need not end sharply
    if (r.exit_code == 0) {
      EXPECT_EQ(r.out, report);
      EXPECT_EQ(r.err, "");
      continue;
    }
    ++clean_failures;
    ASSERT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(count_lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("out of memory\n"), std::string::npos) << r.err;
    // Nothing was read before the count: no message may be named then.
    if (r.out.empty()) {
      EXPECT_EQ(r.err.find("message 1"), std::string::npos) << r.err;
    }
    EXPECT_EQ(report.compare(0, r.out.size(), r.out), 0) << r.out;
    EXPECT_TRUE(r.out.empty() || r.out.back() == '\n') << r.out;
  }
  EXPECT_GT(clean_failures, 0) << "no limit was tight enough to run out of memory";
}

}  // namespace
