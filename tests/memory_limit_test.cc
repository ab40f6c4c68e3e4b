// The binary under a small address-space limit (RLIMIT_AS, as `ulimit -v`).
// AddressSanitizer reserves vast address space, so these tests carry the
// label "memlimit" and run against the plain build only.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "subprocess.h"
#include "temp_dir.h"

namespace {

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

}  // namespace
