// FdSource: the program's input, a file descriptor read through a SystemIo.
//
// Interrupted reads are retried and a non-blocking descriptor with nothing
// yet is waited on, so that "nothing yet" is never taken for the end of
// input; any other failure is returned with its errno. Owns neither the
// descriptor nor the SystemIo.
#ifndef MATCHER_IO_FD_SOURCE_H_
#define MATCHER_IO_FD_SOURCE_H_

#include <poll.h>

#include <cerrno>

#include "io/byte_source.h"
#include "io/system_io.h"

template <SystemIo Io>
class BasicFdSource final : public ByteSource {
 public:
  BasicFdSource(int fd, Io& io) : fd_(fd), io_(io) {}

  ReadResult read(char* buffer, size_t capacity) override {
    for (;;) {
      const ssize_t n = io_.read(fd_, buffer, capacity);
      if (n >= 0) return ReadResult{static_cast<size_t>(n), 0};
      if (n == -EINTR) continue;
      if (n == -EAGAIN || n == -EWOULDBLOCK) {
        const int waited = io_.wait(fd_, POLLIN);
        if (waited == 0 || waited == -EINTR) continue;
        return ReadResult{0, -waited};
      }
      return ReadResult{0, static_cast<int>(-n)};
    }
  }

 private:
  int fd_;
  Io& io_;
};

using FdSource = BasicFdSource<PosixIo>;

#endif  // MATCHER_IO_FD_SOURCE_H_
