#include "out_of_memory.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// operator new's handler can reach nothing but a global.
void* reserve = nullptr;

void give_back_reserve_and_throw() {
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace

bool prepare_for_out_of_memory() {
  reserve = std::malloc(kOutOfMemoryReserveBytes);
  if (reserve == nullptr) return false;
  std::set_new_handler(give_back_reserve_and_throw);
  return true;
}

size_t out_of_memory_reserve_bytes() {
#if defined(__GLIBC__)
  // The block itself, so that the figure is what malloc really set aside.
  return reserve == nullptr ? 0 : malloc_usable_size(reserve);
#else
  return reserve == nullptr ? 0 : kOutOfMemoryReserveBytes;
#endif
}
