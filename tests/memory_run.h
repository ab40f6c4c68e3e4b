// run_in_memory: a whole run of the matcher on a string, for tests. The
// input is served in reads of at most `piece` bytes, the report sink
// fails from its line number `fail_from` on, as a full disk would, and the
// loop reads ahead once a side holds `prefetch_from_levels` levels.
#ifndef MATCHER_TESTS_MEMORY_RUN_H_
#define MATCHER_TESTS_MEMORY_RUN_H_

#include <string>
#include <vector>

#include "memory_sink.h"
#include "message_loop.h"

struct RunOutput {
  int status;
  std::string out;
  std::vector<std::string> err;  // one entry per diagnostic line
};

inline RunOutput run_in_memory(const std::string& input, size_t piece = static_cast<size_t>(-1),
                               size_t fail_from = static_cast<size_t>(-1),
                               size_t prefetch_from_levels = kPrefetchFromLevels) {
  Session session;
  session.prefetch_from_levels = prefetch_from_levels;
  MemorySource source(input, piece);
  MemorySink out(fail_from);
  MemorySink err;
  const int status = run_matcher(session, source, out, err);
  return RunOutput{status, out.text, err.lines};
}

#endif  // MATCHER_TESTS_MEMORY_RUN_H_
