// LineSink: where finished report and diagnostic lines go.
//
// The writers build a whole line, newline included, and hand it over in one
// call. The contract for every sink: lines go on in order, each in one
// piece, never mixed with another line's bytes; a line goes out whole
// unless the destination fails while it is being passed on, and then what
// the destination took of it stays (a descriptor cannot take back bytes
// it has accepted), the rest of it is dropped, and so is every later line.
// A failure before a line's first byte leaves none of it. The program's
// sink writes to a file descriptor, the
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
