// FdSink: the program's line sink, one write(2) per line to a descriptor,
// made through a SystemIo.
//
// Each line is handed to the system as soon as it is complete, so a program
// that drives the matcher through pipes gets every reply before it sends the
// next message. Short writes and interrupted writes are retried, and a full
// non-blocking descriptor is waited on: no line is ever dropped or split
// between two writers' lines. Any other failure of a write marks the sink
// failed at once, with its errno; the rest of that line and every later
// line are dropped.
//
// With `mute_sigpipe`, a write to a closed pipe fails with EPIPE instead of
// ending the process by SIGPIPE: diagnostics use it, so that a lost reader of
// standard error never changes the run. Owns neither the descriptor nor the
// SystemIo.
#ifndef MATCHER_IO_FD_SINK_H_
#define MATCHER_IO_FD_SINK_H_

#include <poll.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <string_view>

#include "io/line_sink.h"
#include "io/system_io.h"

// SIGPIPE blocked for the calling thread while it lives.
class SigpipeBlocked {
 public:
  SigpipeBlocked();
  ~SigpipeBlocked();
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

  // Takes back a SIGPIPE that a write raised while blocked, so that it is
  // not delivered when the block ends.
  void discard_pending();

 private:
  sigset_t old_;
};

template <SystemIo Io>
class BasicFdSink final : public LineSink {
 public:
  BasicFdSink(int fd, Io& io, bool mute_sigpipe = false) : fd_(fd), io_(io), slow_(mute_sigpipe) {}

  void put(std::string_view line) override {
    if (slow_) [[unlikely]] {
      put_muted(line);
      return;
    }
    // Nearly every line goes out whole in its first write.
    const ssize_t n = io_.write(fd_, line.data(), line.size());
    if (n != static_cast<ssize_t>(line.size())) [[unlikely]] {
      put_rest(line, n);
    }
  }

 private:
  // Carries on from a write of `line` that returned `result` until the
  // whole line is out: 0 then, else the errno that ended it.
  int finish_write(std::string_view line, ssize_t result) {
    for (;;) {
      if (result > 0) {
        line.remove_prefix(static_cast<size_t>(result));
        if (line.empty()) return 0;
      } else if (result == 0) {
        return EIO;  // nothing taken of a line that is not empty
      } else if (result == -EAGAIN || result == -EWOULDBLOCK) {
        const int waited = io_.wait(fd_, POLLOUT);
        if (waited != 0 && waited != -EINTR) return -waited;
      } else if (result != -EINTR) {
        return static_cast<int>(-result);
      }
      result = io_.write(fd_, line.data(), line.size());
    }
  }

  // The rest of a line that did not go out whole in its first write; out of
  // line so that the common path stays short.
  [[gnu::noinline]] void put_rest(std::string_view line, ssize_t result) {
    if (const int error = finish_write(line, result)) {
      fail(error);
      slow_ = true;
    }
  }

  // put() for a sink that has failed, which drops the line, or that mutes
  // SIGPIPE, whose writes are made with the signal blocked.
  [[gnu::noinline]] void put_muted(std::string_view line) {
    if (failed()) return;
    SigpipeBlocked blocked;
    const int error = finish_write(line, io_.write(fd_, line.data(), line.size()));
    if (error == EPIPE) blocked.discard_pending();
    if (error != 0) fail(error);
  }

  int fd_;
  Io& io_;
  // Failed or muting SIGPIPE, the two cases of put_muted: one flag, so that
  // the common line costs one test. Every fail() of a sink that does not
  // mute SIGPIPE sets it; one that does has it from the start.
  bool slow_;
};

using FdSink = BasicFdSink<PosixIo>;

#endif  // MATCHER_IO_FD_SINK_H_
