#include "large_blocks.h"

// Any header of the C library says which library it is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void map_large_blocks() {
#if defined(__GLIBC__)
  // The library's own starting threshold; setting it turns off its growth.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}
