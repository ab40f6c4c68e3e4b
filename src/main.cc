// matcher: reads a message count and that many BUY, SELL and CANCEL
// messages from standard input and writes a TRADE line per fill and a QUOTE
// line after every message to standard output, a write per line or, with
// --buffered, a write per block. --help and --version answer without
// reading; other arguments are ignored.
#include <unistd.h>

#include <array>
#include <string_view>

#include "command_line.h"
#include "io/fd_sink.h"
#include "io/fd_source.h"
#include "io/system_io.h"
#include "large_blocks.h"
#include "message_loop.h"
#include "out_of_memory.h"

#ifndef MATCHER_VERSION
#error "MATCHER_VERSION is set by the build"
#endif

namespace {

// Told on standard error, so that the report stays as it is: someone who
// typed `matcher input.txt`, or a bare `matcher` at a terminal, would
// otherwise face a program that waits in silence.
constexpr std::string_view kArgumentsIgnored =
    "matcher: arguments are ignored; messages are read from standard input, "
    "e.g. matcher < input.txt (see man matcher)\n";
constexpr std::string_view kTypeMessages =
    "matcher: reading standard input: type the message count first, then that many messages "
    "(BUY quantity price, SELL quantity price, CANCEL k); see man matcher\n";
constexpr std::string_view kVersionLine = "matcher " MATCHER_VERSION "\n";

// Writes the answer to --help or --version; a failed write is an error,
// said as for the report.
int answer(std::string_view text, PosixIo& io, FdSink& err) {
  FdSink out(STDOUT_FILENO, io);
  out.put(text);
  if (!out.failed()) return 0;
  report_stop(Stop{Stop::Cause::kOutputFailed, out.error(), 0, {}}, err);
  return 1;
}

// The run of --buffered. The block is on this frame's stack, so that no
// allocation can fail for it and a run without --buffered has no frame
// that holds it; it is left uninitialised, since only what the run writes
// into it is read. The loop is the same run_matcher on the same sinks, so
// that its one copy, compiled for these sinks, calls them directly in both
// ways of writing.
[[gnu::noinline]] int run_in_blocks(Session& session, FdSource& input, FdSink& out, FdSink& err) {
  std::array<char, kReportBlockBytes> block;
  write_in_blocks(out, err, block);
  return run_matcher(session, input, out, err);
}

}  // namespace

int main(int argc, char** argv) {
  PosixIo io;
  FdSink err(STDERR_FILENO, io, /*mute_sigpipe=*/true);
  map_large_blocks();
  if (!prepare_for_out_of_memory()) {
    // Said in a buffer on the stack: nothing is allocated for it.
    report_stop(Stop{Stop::Cause::kOutOfMemory, 0, 0, {}}, err);
    return 1;
  }
  const CommandLine command = read_command_line(argc, argv);
  switch (command.request) {
    case CommandLine::Request::kHelp:
      return answer(usage_text(), io, err);
    case CommandLine::Request::kVersion:
      return answer(kVersionLine, io, err);
    case CommandLine::Request::kRun:
      break;
  }
  if (command.ignored_arguments) err.put(kArgumentsIgnored);
  if (isatty(STDIN_FILENO) == 1) err.put(kTypeMessages);
  FdSource input(STDIN_FILENO, io);
  FdSink out(STDOUT_FILENO, io);
  Session session;
  if (command.fills) session.trades.name_orders();
  if (command.buffered) return run_in_blocks(session, input, out, err);
  return run_matcher(session, input, out, err);
}
