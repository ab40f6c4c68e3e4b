// raw_write and the C library's write() it stands in for, which every
// platform but x86-64 Linux uses: both must give the same results.
#include "io/raw_write.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using WriteFn = ssize_t (*)(int, const char*, size_t);

class RawWriteTest : public testing::TestWithParam<WriteFn> {};

TEST_P(RawWriteTest, WritesAndFailsAsWrite) {
  const WriteFn write_fn = GetParam();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string line = "QUOTE 1 2 - 3 4\n";
  EXPECT_EQ(write_fn(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  EXPECT_EQ(write_fn(fds[1], line.data(), 0), 0);
  char got[64] = {};
  ASSERT_EQ(read(fds[0], got, sizeof got), static_cast<ssize_t>(line.size()));
  EXPECT_EQ(std::string(got, line.size()), line);

  // A full non-blocking pipe, a pipe without a reader, a closed descriptor.
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string block(65536, 'x');
  ssize_t n = 0;
  while ((n = write_fn(fds[1], block.data(), block.size())) > 0) {
  }
  EXPECT_EQ(n, -EAGAIN);
  const auto old_handler = signal(SIGPIPE, SIG_IGN);
  close(fds[0]);
  EXPECT_EQ(write_fn(fds[1], line.data(), line.size()), -EPIPE);
  EXPECT_NE(signal(SIGPIPE, old_handler), SIG_ERR);
  close(fds[1]);
  EXPECT_EQ(write_fn(fds[1], line.data(), line.size()), -EBADF);
}

INSTANTIATE_TEST_SUITE_P(BothWays, RawWriteTest, testing::Values(&raw_write, &portable_write));

}  // namespace
