#include "spool.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace lobster {

namespace {

int make_spool_file(const std::string& directory) {
#ifdef O_TMPFILE
  const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Not every file system has unnamed files; a named one unlinked at once
  // serves as well. Any other failure (no such folder, no permission) is
  // the folder's and a named file would meet it too.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
  std::string path = directory + "/.matcher-lobster.XXXXXX";
  const int fd_named = mkostemp(path.data(), O_CLOEXEC);
  if (fd_named < 0) return -1;
  unlink(path.c_str());
  return fd_named;
}

bool may_fall_back(int error) {
  return error == EINVAL || error == ENOSYS || error == EXDEV || error == EOPNOTSUPP ||
         error == EBADF || error == ETXTBSY;
}

// copy_file_range(2) or sendfile(2) from the spool; `copy` moves at most
// `n` bytes from the offset and returns what it moved, or -1.
template <typename Copy>
int copy_in_kernel(const Spool& spool, Copy copy, bool& unsupported) {
  off_t offset = 0;
  unsupported = false;
  while (static_cast<uint64_t>(offset) < spool.size) {
    const size_t left = static_cast<size_t>(spool.size - static_cast<uint64_t>(offset));
    const ssize_t moved = copy(&offset, left < (1u << 30) ? left : (1u << 30));
    if (moved > 0) continue;
    if (moved < 0 && errno == EINTR) continue;
    if (moved == 0) return EIO;  // the spool is shorter than what was written to it
    // Nothing copied yet: the other ways may still work.
    if (offset == 0 && may_fall_back(errno)) {
      unsupported = true;
      return 0;
    }
    return errno;
  }
  return 0;
}

}  // namespace

Spool::~Spool() {
  if (fd >= 0) close(fd);
}

int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

void append_to_spool(Spool& spool, const char* data, size_t size) {
  if (spool.error != 0) return;
  if (spool.fd < 0) {
    spool.fd = make_spool_file(spool.directory);
    if (spool.fd < 0) {
      spool.error = errno;
      return;
    }
  }
  spool.error = write_all(spool.fd, data, size);
  if (spool.error == 0) spool.size += size;
}

int copy_spool(const Spool& spool, int out) {
  if (spool.size == 0) return 0;
  bool unsupported = false;
  int error = copy_in_kernel(
      spool,
      [&](off_t* offset, size_t n) {
        return copy_file_range(spool.fd, offset, out, nullptr, n, 0);
      },
      unsupported);
  if (!unsupported) return error;
  error = copy_in_kernel(
      spool, [&](off_t* offset, size_t n) { return sendfile(out, spool.fd, offset, n); },
      unsupported);
  if (!unsupported) return error;
  constexpr size_t kBlock = 1 << 20;
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kBlock);
  for (uint64_t offset = 0; offset < spool.size;) {
    const ssize_t n = pread(spool.fd, block.get(), kBlock, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    if (const int failed = write_all(out, block.get(), static_cast<size_t>(n)); failed != 0) {
      return failed;
    }
    offset += static_cast<uint64_t>(n);
  }
  return 0;
}

}  // namespace lobster
