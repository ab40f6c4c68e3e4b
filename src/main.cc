// matcher: reads a message count and that many BUY, SELL and CANCEL
// messages from standard input and writes a TRADE line per fill and a QUOTE
// line after every message to standard output. Arguments are ignored.
#include <unistd.h>

#include <string_view>

#include "fd_sink.h"
#include "fd_source.h"
#include "message_loop.h"
#include "out_of_memory.h"
#include "system_io.h"

namespace {

// Told on standard error, so that the report stays as it is: someone who
// typed `matcher --help` or `matcher input.txt`, or a bare `matcher` at a
// terminal, would otherwise face a program that waits in silence.
constexpr std::string_view kArgumentsIgnored =
    "matcher: arguments are ignored; messages are read from standard input, "
    "e.g. matcher < input.txt (see man matcher)\n";
constexpr std::string_view kTypeMessages =
    "matcher: reading standard input: type the message count first, then that many messages "
    "(BUY quantity price, SELL quantity price, CANCEL k); see man matcher\n";

}  // namespace

int main(int argc, char** /*argv*/) {
  PosixIo io;
  FdSink err(STDERR_FILENO, io, /*mute_sigpipe=*/true);
  if (!prepare_for_out_of_memory()) {
    err.put(kOutOfMemoryLine);
    return 1;
  }
  if (argc > 1) err.put(kArgumentsIgnored);
  if (isatty(STDIN_FILENO) == 1) err.put(kTypeMessages);
  FdSource input(STDIN_FILENO, io);
  FdSink out(STDOUT_FILENO, io);
  Session session;
  return run_matcher(session, input, out, err);
}
