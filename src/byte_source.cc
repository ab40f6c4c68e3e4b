/*
 * Fills a caller's buffer from a descriptor or from text in memory, returning a byte count and an
 * errno; end of input is a count of 0 with errno 0.
 */
#include "byte_source.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

ReadResult FdSource::read(char* buffer, size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return ReadResult{static_cast<size_t>(n), 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd_, POLLIN, 0};
      // Waits without limit instead of spinning; if poll fails, its errno is returned.
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return ReadResult{0, errno};
  }
}

ReadResult MemorySource::read(char* buffer, size_t capacity) {
  const size_t n = std::min({capacity, piece_, data_.size()});
  std::memcpy(buffer, data_.data(), n);
  data_.remove_prefix(n);
  return ReadResult{n, 0};
}
