// matcher: reads a message count and that many BUY, SELL and CANCEL
// messages from standard input and writes a TRADE line per fill and a QUOTE
// line after every message to standard output. --help and --version answer
// without reading; other arguments are ignored.
#include <unistd.h>

#include <string_view>

#include "command_line.h"
#include "diagnostic.h"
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

// Writes the answer to --help or --version; a failed write is an error, as
// for the report.
int answer(std::string_view text, PosixIo& io, FdSink& err) {
  FdSink out(STDOUT_FILENO, io);
  out.put(text);
  if (!out.failed()) return 0;
  Diagnostic line;
  line.add("cannot write standard output: ").add_error(out.error()).put(err);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  PosixIo io;
  FdSink err(STDERR_FILENO, io, /*mute_sigpipe=*/true);
  map_large_blocks();
  if (!prepare_for_out_of_memory()) {
    err.put(kOutOfMemoryLine);
    return 1;
  }
  switch (read_command_line(argc, argv)) {
    case CommandLine::kHelp:
      return answer(usage_text(), io, err);
    case CommandLine::kVersion:
      return answer(kVersionLine, io, err);
    case CommandLine::kRunIgnoringArguments:
      err.put(kArgumentsIgnored);
      break;
    case CommandLine::kRun:
      break;
  }
  if (isatty(STDIN_FILENO) == 1) err.put(kTypeMessages);
  FdSource input(STDIN_FILENO, io);
  FdSink out(STDOUT_FILENO, io);
  Session session;
  return run_matcher(session, input, out, err);
}
