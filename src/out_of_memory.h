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

bool prepare_for_out_of_memory();

#endif  // MATCHER_OUT_OF_MEMORY_H_
