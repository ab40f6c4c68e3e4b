// Spool: a temporary file that holds the messages while the conversion
// runs. The output begins with the message count, known only at the end,
// so the messages wait here and are copied after the count once the whole
// file converted.
//
// The file is made on the first append, in `directory`: unnamed where the
// file system allows it (O_TMPFILE), else made and at once unlinked, so
// that nothing of it is left whatever becomes of the process. The first
// failure (to make it or to write it) is kept in `error` as an errno
// value; appends after it are dropped, and the caller reports it once the
// conversion itself is done. Owns its descriptor.
#ifndef MATCHER_LOBSTER_SPOOL_H_
#define MATCHER_LOBSTER_SPOOL_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace lobster {

struct Spool {
  std::string directory;
  int fd = -1;
  int error = 0;
  uint64_t size = 0;  // bytes written so far

  Spool() = default;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  ~Spool();
};

void append_to_spool(Spool& spool, const char* data, size_t size);

// Writes everything spooled so far to `out` at its offset, from the
// spool's start: 0, or the errno of the failure (to read the spool or to
// write `out`).
int copy_spool(const Spool& spool, int out);

// Writes all of `size` bytes to `fd`, retrying short and interrupted
// writes: 0, or the errno of the failure.
int write_all(int fd, const char* data, size_t size);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_SPOOL_H_
