// huge_pages: asks the kernel to back a range of memory with huge pages,
// where it has them and they are given on request. A range so backed costs
// fewer TLB misses when it is read at random, and becomes resident a whole
// huge page at a time, so a caller asks only for memory it will fill.
//
// The advice changes no byte of the range. Where MADV_HUGEPAGE is absent
// the portable twin stands in, which asks nothing; both say whether the
// advice was taken.
#ifndef MATCHER_IO_HUGE_PAGES_H_
#define MATCHER_IO_HUGE_PAGES_H_

#include <cstddef>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// The size of a huge page on the machines the program knows (x86-64 and
// AArch64 with 4 KiB pages): a range asked for them lies on this, so that
// each of its huge pages is one whole.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

inline bool portable_advise_huge_pages(void* start, size_t bytes) {
  static_cast<void>(start);
  static_cast<void>(bytes);
  return false;
}

// `start` must lie on a page, as madvise(2) wants; a range that does not,
// or a kernel without huge pages, is left as it was.
inline bool advise_huge_pages(void* start, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  return madvise(start, bytes, MADV_HUGEPAGE) == 0;
#else
  return portable_advise_huge_pages(start, bytes);
#endif
}

#endif  // MATCHER_IO_HUGE_PAGES_H_
