/*
 * Starts a program with fork and execvp, its standard streams on pipes, files or a
 * pseudo-terminal, and lets the caller feed and drain it. The constructor leaves the parent one
 * end of each stream in in_fd_, out_fd_ and err_fd_, where -1 means closed. send and read_lines
 * drive the child step by step; finish collects what is left and reaps it. Bytes read past the
 * last line asked for wait in pending_, which both readers use first. After finish pid_ is -1, so
 * the destructor has no child to kill.
 */
#include "subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Leaves -1 in the caller's variable, so a second close does nothing and poll, which ignores
// negative descriptors, passes the entry over.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// _exit, unlike exit, runs none of the atexit handlers copied from the parent and flushes none of
// its stdio buffers a second time.
[[noreturn]] void child_fail() {
  _exit(127);
}

void redirect(const std::string& path, int flags, int target) {
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0 || dup2(fd, target) < 0) child_fail();
  ::close(fd);
}

// The command that runs a program built for another machine, word by word;
// none for a native build.
std::vector<std::string> emulator_words() {
  std::vector<std::string> words;
#ifdef MATCHER_EMULATOR
  std::string word;
  // The added blank ends the last word, so it is stored inside the loop like the others, and the
  // empty check skips repeated blanks: "a  -b" gives "a" and "-b".
  for (const char c : std::string(MATCHER_EMULATOR) + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
#endif
  return words;
}

using Clock = std::chrono::steady_clock;

// Stops at 0 once the deadline is past, because poll takes a negative timeout as no limit at all.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Child::Child(const std::string& program, const ChildSetup& setup) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  if (setup.stdin_terminal) {
    // The terminal's master side takes the place of the input pipe's
    // writing end, its slave side that of the reading end.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      throw std::runtime_error("pseudo-terminal");
    }
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) throw std::runtime_error("pseudo-terminal");
    ::close(in[0]);
    ::close(in[1]);
    in[0] = slave;
    in[1] = master;
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    if (signal(SIGPIPE, setup.ignore_sigpipe ? SIG_IGN : SIG_DFL) == SIG_ERR) child_fail();
    if (setup.address_space_limit != 0) {
      const rlimit limit{setup.address_space_limit, setup.address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) child_fail();
    }
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // If the child kept a copy of in[1], the pipe's writing end, its standard input would never
    // reach its end, even after the parent closed its own.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (!setup.stdin_path.empty()) redirect(setup.stdin_path, O_RDONLY, 0);
    if (!setup.stdout_path.empty()) redirect(setup.stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 1);
    if (!setup.stderr_path.empty()) redirect(setup.stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 2);
    // After the redirections, so that standard error follows standard output into its file, and
    // before close_stdout, since dup2 fails on a closed descriptor.
    if (setup.merge_stderr && dup2(1, 2) < 0) child_fail();
    if (setup.nonblocking_stdin) set_nonblocking(0);
    if (setup.nonblocking_stdout) set_nonblocking(1);
    if (setup.close_stdin) ::close(0);
    if (setup.close_stdout) ::close(1);
    std::vector<std::string> words = emulator_words();
    words.push_back(program);
    words.insert(words.end(), setup.args.begin(), setup.args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    child_fail();
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_fd_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  if (setup.drop_stderr_reader) close_fd(err_fd_);
  // The test process itself must survive a child that stops reading.
  if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) throw std::runtime_error("signal");
}

Child::~Child() {
  close_fd(in_fd_);
  close_fd(out_fd_);
  close_fd(err_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// A write may take only part of the data, so done counts what has gone. SIGPIPE is ignored in this
// process, so a child that stopped reading shows as false instead of ending the tests.
bool Child::send(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(in_fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void Child::close_input() {
  close_fd(in_fd_);
}
void Child::close_output() {
  close_fd(out_fd_);
}

std::string Child::read_lines(size_t lines) {
  const auto deadline = Clock::now() + std::chrono::seconds(kGuardSeconds);
  std::string got;
  auto take_complete = [&]() {
    while (lines > 0) {
      const size_t nl = pending_.find('\n');
      if (nl == std::string::npos) return;
      got.append(pending_, 0, nl + 1);
      pending_.erase(0, nl + 1);
      --lines;
    }
  };
  take_complete();
  char buffer[65536];
  while (lines > 0) {
    pollfd p{out_fd_, POLLIN, 0};
    const int ready = poll(&p, 1, remaining_ms(deadline));
    if (ready == 0) break;  // the guard ran out
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The end of the output or a read error; an unfinished last line stays in pending_, where
    // finish picks it up.
    if (n <= 0) {
      output_ended_ = true;
      break;
    }
    pending_.append(buffer, static_cast<size_t>(n));
    take_complete();
  }
  return got;
}

RunResult Child::finish(const std::string& input) {
  RunResult result;
  result.out = pending_;
  pending_.clear();
  size_t sent = 0;
  // A blocking write could wait for a child that is itself waiting for its full output pipe to be
  // read; this way the loop serves both directions in turn.
  if (in_fd_ >= 0) set_nonblocking(in_fd_);
  if (input.empty()) close_input();
  const auto deadline = Clock::now() + std::chrono::seconds(kGuardSeconds);
  char buffer[65536];
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    pollfd p[3] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {in_fd_, POLLOUT, 0}};
    const int ready = poll(p, 3, remaining_ms(deadline));
    if (ready == 0) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Also reached when the child has closed its input: the write then fails with EPIPE, the input
    // is closed, and the outputs are still collected.
    if (p[2].revents != 0 && in_fd_ >= 0) {
      const ssize_t n = ::write(in_fd_, input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size()) close_input();
    }
    for (int i = 0; i < 2; ++i) {
      if (p[i].revents == 0 || p[i].fd < 0) continue;
      const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close_fd(i == 0 ? out_fd_ : err_fd_);
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
  }
  close_input();
  if (out_fd_ >= 0 || err_fd_ >= 0) kill(pid_, SIGKILL);  // hung: the guard ran out
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

RunResult run_child(const std::string& program, const std::string& input, const ChildSetup& setup) {
  Child child(program, setup);
  return child.finish(input);
}
