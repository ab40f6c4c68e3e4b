// raw_write: write(2) made as cheaply as the platform allows.
//
// On x86-64 Linux the system call is made inline, without the C library's
// wrapper: through the wrapper the same call costs measurably more per
// line (the return across the call, not the wrapper's own instructions),
// and the program makes one call per report line. Everywhere else it is
// the C library's write(). Both give the byte count or -errno, as SystemIo
// wants.
#ifndef MATCHER_IO_RAW_WRITE_H_
#define MATCHER_IO_RAW_WRITE_H_

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#if defined(__linux__) && defined(__x86_64__)
#include <sys/syscall.h>
#define MATCHER_INLINE_WRITE 1
#endif

// The C library's write(), as a byte count or -errno.
inline ssize_t portable_write(int fd, const char* data, size_t size) {
  const ssize_t n = ::write(fd, data, size);
  return n < 0 ? -errno : n;
}

inline ssize_t raw_write(int fd, const char* data, size_t size) {
#ifdef MATCHER_INLINE_WRITE
  ssize_t result;
  // The kernel returns -errno itself; rcx and r11 are clobbered by
  // `syscall`, and the buffer is read.
  asm volatile("syscall"
               : "=a"(result)
               : "0"(static_cast<long>(SYS_write)), "D"(static_cast<long>(fd)), "S"(data), "d"(size)
               : "rcx", "r11", "memory");
  return result;
#else
  return portable_write(fd, data, size);
#endif
}

#endif  // MATCHER_IO_RAW_WRITE_H_
