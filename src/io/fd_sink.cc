/*
 * Blocks SIGPIPE for the calling thread, then restores the saved mask, so a SIGPIPE blocked
 * beforehand stays blocked.
 */
#include "io/fd_sink.h"

#include <ctime>

namespace {

sigset_t pipe_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

SigpipeBlocked::SigpipeBlocked() {
  const sigset_t set = pipe_set();
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SigpipeBlocked::~SigpipeBlocked() {
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void SigpipeBlocked::discard_pending() {
  const sigset_t set = pipe_set();
  const timespec no_wait{0, 0};
  // The zero timeout makes this a poll: with nothing pending it fails with EAGAIN and the loop
  // ends.
  while (sigtimedwait(&set, nullptr, &no_wait) < 0 && errno == EINTR) {
  }
}
