#include "fd_sink.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

int FdSink::write_all(std::string_view line) const {
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd w{fd_, POLLOUT, 0};
      if (::poll(&w, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return n < 0 ? errno : EIO;
  }
  return 0;
}

void FdSink::put(std::string_view line) {
  if (failed() || mute_sigpipe_) [[unlikely]] {
    put_muted(line);
    return;
  }
  // Nearly every line goes out whole in its first write.
  const ssize_t n = ::write(fd_, line.data(), line.size());
  if (n != static_cast<ssize_t>(line.size())) [[unlikely]] {
    put_rest(line, n);
  }
}

[[gnu::noinline]] void FdSink::put_rest(std::string_view line, ssize_t n) {
  if (n > 0) line.remove_prefix(static_cast<size_t>(n));
  if (const int error = write_all(line)) fail(error);
}

[[gnu::noinline]] void FdSink::put_muted(std::string_view line) {
  if (failed()) return;
  // Block SIGPIPE for this write and take back the one it may raise, so that
  // only the error code tells of a closed pipe.
  sigset_t pipe_set;
  sigset_t old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  const int error = write_all(line);
  if (error == EPIPE) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  if (error != 0) fail(error);
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
}
