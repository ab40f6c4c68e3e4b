// Out of memory that can always be answered.
//
// The message loop answers exhausted memory by catching std::bad_alloc, but
// a throw needs memory of its own. Under a tight limit the C++ runtime's
// emergency pool for exceptions may be empty from the start, and then the
// first throw ends the process by std::terminate and SIGABRT instead of
// exit status 1. prepare_for_out_of_memory() sets a small reserve aside and
// installs a new-handler that gives it back just before operator new
// throws, so that the throw, and the diagnostic after it, have what they
// need. Call it once, first thing in main; it returns false when not even
// the reserve can be had.
#ifndef MATCHER_OUT_OF_MEMORY_H_
#define MATCHER_OUT_OF_MEMORY_H_

#include <cstddef>

bool prepare_for_out_of_memory();

// How many bytes the reserve holds now: at least kOutOfMemoryReserveBytes
// once prepared, 0 once given back. For tests.
size_t out_of_memory_reserve_bytes();

// Ample for the exception object and what unwinding to the handler may ask
// of malloc; small enough to sit in the heap, where a freed block is reused
// at once.
inline constexpr size_t kOutOfMemoryReserveBytes = size_t{16} << 10;

#endif  // MATCHER_OUT_OF_MEMORY_H_
