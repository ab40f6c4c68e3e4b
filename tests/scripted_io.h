// ScriptedIo: a SystemIo whose every call follows a script, for tests of
// how the program reads and writes: short and interrupted calls, a
// descriptor that is not ready, and failures.
//
// Standard input (fd 0) is `input`, served as the read script says; writes
// to fd 1 and fd 2 land in `out` and `err`, and both in `merged` in the
// order they were made; the size asked of each write is kept by
// descriptor, and the bytes of `merged` before each read. A script step is a number: at most that
// many bytes are taken or given (kAll: as many as asked), or, when negative, the call fails with
// that -errno. When a script runs out, every call succeeds whole. A call that retries a descriptor
// after EAGAIN without waiting for it first is a fault, counted in `busy_retries`.
#ifndef MATCHER_TESTS_SCRIPTED_IO_H_
#define MATCHER_TESTS_SCRIPTED_IO_H_

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "io/system_io.h"

class ScriptedIo {
 public:
  static constexpr ssize_t kAll = SSIZE_MAX;
  using Script = std::deque<ssize_t>;

  explicit ScriptedIo(std::string input) : input_(std::move(input)) {}

  ssize_t read(int fd, char* buffer, size_t capacity) {
    read_sizes.push_back(capacity);
    written_before_read.push_back(merged.size());
    const ssize_t step = begin_call(fd);
    if (step < 0) return step;
    const size_t n = std::min({capacity, static_cast<size_t>(step), input_.size() - taken_});
    std::memcpy(buffer, input_.data() + taken_, n);
    taken_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(int fd, const char* data, size_t size) {
    write_sizes[fd].push_back(size);
    const ssize_t step = begin_call(fd);
    if (step < 0) return step;
    const size_t n = std::min(size, static_cast<size_t>(step));
    (fd == 1 ? out : err).append(data, n);
    merged.append(data, n);
    return static_cast<ssize_t>(n);
  }

  int wait(int fd, short events) {
    waits.emplace_back(fd, events);
    waiting_[fd] = false;
    if (wait_script.empty()) return 0;
    const ssize_t step = wait_script.front();
    wait_script.pop_front();
    return static_cast<int>(step);
  }

  Script scripts[3];  // by descriptor: reads of 0, writes of 1 and 2
  Script wait_script;
  std::string out;
  std::string err;
  std::string merged;
  std::vector<size_t> read_sizes;           // the capacity each read asked for
  std::vector<size_t> written_before_read;  // merged.size() at each read
  std::vector<size_t> write_sizes[3];       // by descriptor: the size each write asked to write
  std::vector<std::pair<int, short>> waits;
  int busy_retries = 0;

 private:
  ssize_t begin_call(int fd) {
    if (waiting_[fd]) ++busy_retries;
    Script& script = scripts[fd];
    if (script.empty()) return kAll;
    const ssize_t step = script.front();
    script.pop_front();
    waiting_[fd] = step == -EAGAIN;
    return step;
  }

  std::string input_;
  size_t taken_ = 0;
  bool waiting_[3] = {false, false, false};
};

static_assert(SystemIo<ScriptedIo>);

#endif  // MATCHER_TESTS_SCRIPTED_IO_H_
