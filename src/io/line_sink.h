// LineSink: where finished report and diagnostic lines go.
//
// The writers build a whole line, newline included, and hand it over in one
// call; a sink must pass it on whole or not at all, so that no reader ever
// sees a partial line. The program's sink writes to a file descriptor, the
// tests' sink keeps lines in memory. A sink may hold lines back to write
// them together (an FdSink given a block, fd_sink.h); flush() passes on
// what it holds, and the message loop calls it when the run ends. A sink
// that failed once stays failed, keeps the errno of the failure and drops
// every later line: the caller checks `failed()` between messages and
// after flush().
#ifndef MATCHER_IO_LINE_SINK_H_
#define MATCHER_IO_LINE_SINK_H_

#include <string_view>

class LineSink {
 public:
  virtual ~LineSink() = default;

  // `line` ends with '\n'.
  virtual void put(std::string_view line) = 0;

  // Passes on every line put so far; a sink that holds none back has
  // nothing to do.
  virtual void flush() {}

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 protected:
  void fail(int error) { error_ = error; }

 private:
  int error_ = 0;
};

#endif  // MATCHER_IO_LINE_SINK_H_
