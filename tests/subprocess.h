// Runs the matcher binary as a child process for the end-to-end and fault
// tests, with its standard streams wired as a test asks.
//
// Every wait is bounded by a generous guard against a hang (sized for a
// sanitizer build on a busy machine); it is never a measure of speed.
#ifndef MATCHER_TESTS_SUBPROCESS_H_
#define MATCHER_TESTS_SUBPROCESS_H_

#include <sys/types.h>

#include <algorithm>
#include <string>
#include <vector>

inline constexpr int kGuardSeconds = 300;

struct ChildSetup {
  // The child's SIGPIPE disposition is always set explicitly, since an
  // ignored disposition survives exec.
  bool ignore_sigpipe = false;
  // Standard input from this path instead of a pipe ("" keeps the pipe).
  std::string stdin_path;
  // Standard output to this path instead of a pipe.
  std::string stdout_path;
  // Standard error to this path instead of a pipe.
  std::string stderr_path;
  bool close_stdin = false;
  bool close_stdout = false;
  // Close the test's end of the standard error pipe at once, so that the
  // child's diagnostics meet a pipe without a reader.
  bool drop_stderr_reader = false;
  // Standard input from a terminal (a pseudo-terminal whose other end the
  // test writes to) instead of a pipe.
  bool stdin_terminal = false;
  // Standard error onto standard output, as `2>&1` does.
  bool merge_stderr = false;
  bool nonblocking_stdin = false;
  bool nonblocking_stdout = false;
  // RLIMIT_AS in bytes; 0 leaves it alone.
  size_t address_space_limit = 0;
  std::vector<std::string> args;
};

struct RunResult {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// A running child whose piped streams the test drives by hand.
class Child {
 public:
  Child(const std::string& program, const ChildSetup& setup);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // Writes all of `data` to the child's standard input.
  bool send(const std::string& data);
  void close_input();
  void close_output();
  // Reads standard output until it holds `lines` more newline characters or
  // the output ends; returns what was read.
  std::string read_lines(size_t lines);
  // Whether a read saw the end of standard output: the child closed it or
  // ended.
  bool output_ended() const { return output_ended_; }
  // Sends `input`, closes the input, collects the rest of both outputs and
  // waits for the child to end.
  RunResult finish(const std::string& input = "");

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string pending_;  // read past the last line asked for
  bool output_ended_ = false;
};

inline size_t count_lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Runs `program` with `input` on standard input (when it is a pipe) and
// collects both outputs.
RunResult run_child(const std::string& program, const std::string& input,
                    const ChildSetup& setup = {});

#endif  // MATCHER_TESTS_SUBPROCESS_H_
