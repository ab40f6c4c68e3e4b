// run_scripted: a whole run of the matcher through the program's own
// descriptor sinks on a ScriptedIo (scripted_io.h), for tests: a write per
// line, or, with a block size, the report in blocks as --buffered writes
// it, set up by the program's own write_in_blocks(). Input comes from the
// ScriptedIo's standard input unless a source is given.
#ifndef MATCHER_TESTS_SCRIPTED_RUN_H_
#define MATCHER_TESTS_SCRIPTED_RUN_H_

#include <cstddef>
#include <vector>

#include "io/byte_source.h"
#include "io/fd_sink.h"
#include "io/fd_source.h"
#include "message_loop.h"
#include "scripted_io.h"

// How run_scripted writes the report.
struct WriteMode {
  const char* name;
  size_t block_bytes;  // 0: a write per line
};

// A write per line, and blocks of the program's size and of sizes whose
// ends fall elsewhere among the lines: one byte (every line is longer than
// the block) and 61 bytes (a few lines).
inline constexpr WriteMode kWriteModes[] = {
    {"a write per line", 0},
    {"blocks of 1 byte", 1},
    {"blocks of 61 bytes", 61},
    {"blocks of 64 KiB", kReportBlockBytes},
};

inline int run_scripted(ScriptedIo& io, ByteSource& input, size_t block_bytes, Session& session) {
  BasicFdSink<ScriptedIo> out(1, io);
  BasicFdSink<ScriptedIo> err(2, io, /*mute_sigpipe=*/true);
  std::vector<char> block(block_bytes);
  if (block_bytes != 0) write_in_blocks(out, err, std::span<char>(block));
  return run_matcher(session, input, out, err);
}

inline int run_scripted(ScriptedIo& io, size_t block_bytes,
                        size_t prefetch_from_levels = kPrefetchFromLevels) {
  BasicFdSource<ScriptedIo> input(0, io);
  Session session;
  session.prefetch_from_levels = prefetch_from_levels;
  return run_scripted(io, input, block_bytes, session);
}

#endif  // MATCHER_TESTS_SCRIPTED_RUN_H_
