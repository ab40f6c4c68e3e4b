// SystemIo: the system calls through which the program reads standard input
// and writes its report and diagnostics (read, write and poll), and PosixIo,
// the one that makes them.
//
// Results are values, as the kernel gives them: a byte count, or a negative
// errno. FdSource and FdSink hold all the policy (retrying interrupted and
// short calls, waiting on a descriptor that is not ready, giving up on a
// real error); an implementation only passes each call on. Tests put a
// scripted one in its place to reach every path of that policy. It is a
// template parameter, not a virtual base, so that the program's calls stay
// inline: a line costs one write(2) and a few instructions around it.
#ifndef MATCHER_IO_SYSTEM_IO_H_
#define MATCHER_IO_SYSTEM_IO_H_

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <concepts>
#include <cstddef>

#include "io/raw_write.h"

template <typename T>
concept SystemIo = requires(T& io, int fd, char* buffer, const char* data, size_t size,
                            short events) {
  // Bytes read, 0 at the end of input, or -errno.
  { io.read(fd, buffer, size) } -> std::same_as<ssize_t>;
  // Bytes written, possibly fewer than `size`, or -errno.
  { io.write(fd, data, size) } -> std::same_as<ssize_t>;
  // Waits until `fd` is ready for `events` (POLLIN or POLLOUT) or has an
  // error to tell; 0, or -errno.
  { io.wait(fd, events) } -> std::same_as<int>;
};

struct PosixIo {
  ssize_t read(int fd, char* buffer, size_t capacity) {
    const ssize_t n = ::read(fd, buffer, capacity);
    return n < 0 ? -errno : n;
  }
  // One call per report line, so the cheapest way the platform has.
  ssize_t write(int fd, const char* data, size_t size) { return raw_write(fd, data, size); }
  int wait(int fd, short events) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, -1) < 0 ? -errno : 0;
  }
};
static_assert(SystemIo<PosixIo>);

#endif  // MATCHER_IO_SYSTEM_IO_H_
