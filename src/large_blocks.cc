#include "large_blocks.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void map_large_blocks() {
#if defined(__GLIBC__)
  // The library's own starting threshold; setting it turns off its growth.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}
