#include "out_of_memory.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Ample for the exception object and what unwinding to the handler may ask
// of malloc; small enough to sit in the heap, where a freed block is reused
// at once.
constexpr size_t kReserveBytes = size_t{16} << 10;

// operator new's handler can reach nothing but a global.
void* reserve = nullptr;

void give_back_reserve_and_throw() {
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace

bool prepare_for_out_of_memory() {
  reserve = std::malloc(kReserveBytes);
  if (reserve == nullptr) return false;
  std::set_new_handler(give_back_reserve_and_throw);
  return true;
}
