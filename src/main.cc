// matcher: reads a message count and that many BUY, SELL and CANCEL
// messages from standard input and writes a TRADE line per fill and a QUOTE
// line after every message to standard output. Arguments are ignored.
#include <unistd.h>

#include "byte_source.h"
#include "fd_sink.h"
#include "message_loop.h"

int main() {
  FdSource input(STDIN_FILENO);
  FdSink out(STDOUT_FILENO);
  FdSink err(STDERR_FILENO, /*mute_sigpipe=*/true);
  Session session;
  return run_matcher(session, input, out, err);
}
