// FdSink: the program's line sink, one write(2) per line to a descriptor.
//
// Each line is handed to the system as soon as it is complete, so a program
// that drives the matcher through pipes gets every reply before it sends the
// next message. Short writes and interrupted writes are retried, and a full
// non-blocking descriptor is waited on (poll): no line is ever dropped or
// split between two writers' lines. A write that fails marks the sink
// failed, with its errno; later lines are dropped.
//
// With `mute_sigpipe`, a write to a closed pipe fails with EPIPE instead of
// ending the process by SIGPIPE: diagnostics use it, so that a lost reader of
// standard error never changes the run. Does not own the descriptor.
#ifndef MATCHER_FD_SINK_H_
#define MATCHER_FD_SINK_H_

#include <sys/types.h>

#include <string_view>

#include "report/line_sink.h"

class FdSink final : public LineSink {
 public:
  explicit FdSink(int fd, bool mute_sigpipe = false) : fd_(fd), mute_sigpipe_(mute_sigpipe) {}

  void put(std::string_view line) override;

 private:
  // 0 when the whole line went out, else the errno of the failed write.
  int write_all(std::string_view line) const;
  // put() for a line that did not go out whole in its first write (`n` is
  // what that write returned), and for a sink that is failed or mutes
  // SIGPIPE; kept out of line so that the common path stays short.
  void put_rest(std::string_view line, ssize_t n);
  void put_muted(std::string_view line);

  int fd_;
  bool mute_sigpipe_;
};

#endif  // MATCHER_FD_SINK_H_
