// matcher: reads a message count and that many BUY, SELL and CANCEL
// messages from standard input and writes a TRADE line per fill and a QUOTE
// line after every message to standard output. Arguments are ignored.
#include <unistd.h>

#include "fd_sink.h"
#include "fd_source.h"
#include "message_loop.h"
#include "out_of_memory.h"
#include "system_io.h"

int main() {
  PosixIo io;
  FdSink err(STDERR_FILENO, io, /*mute_sigpipe=*/true);
  if (!prepare_for_out_of_memory()) {
    err.put(kOutOfMemoryLine);
    return 1;
  }
  FdSource input(STDIN_FILENO, io);
  FdSink out(STDOUT_FILENO, io);
  Session session;
  return run_matcher(session, input, out, err);
}
