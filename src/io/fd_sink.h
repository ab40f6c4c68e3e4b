// FdSink: the program's line sink, writing to a descriptor through a
// SystemIo, one write(2) per line or, once given a block, one per block.
//
// By default each line is handed to the system as soon as it is complete,
// so a program that drives the matcher through pipes gets every reply before
// it sends the next message. With a block (gather_in(), for --buffered),
// lines collect in it and a block is written when the next line would not
// fit, and by flush(); blocks end at line ends, and a line longer than the
// whole block is written by itself after the block before it. Either way,
// short writes and interrupted writes are retried, and a full non-blocking
// descriptor is waited on: no byte is ever dropped, and what is written is
// the lines in order. Any other failure of a write marks the sink failed at
// once, with its errno; the rest of that write and every later line are
// dropped, and nothing more is written (the contract of line_sink.h).
//
// With `mute_sigpipe`, a write to a closed pipe fails with EPIPE instead of
// ending the process by SIGPIPE: diagnostics use it, so that a lost reader of
// standard error never changes the run. A diagnostics sink may be told to
// flush the report's sink before each of its lines (flush_first()), so that
// where the two descriptors are one file every diagnostic keeps its place
// after the report's lines before it, as when each line is written at once.
//
// The block is a state of this sink, behind the one test that a line
// makes anyway, rather than a sink of its own in front of it: the message
// loop is compiled once, for the program's two FdSinks, and calls them
// directly whichever way they write (design.md, "Writing in blocks").
//
// Owns neither the descriptor, nor the SystemIo, nor the block, nor the sink
// it flushes first; each must outlive the sink's last call.
#ifndef MATCHER_IO_FD_SINK_H_
#define MATCHER_IO_FD_SINK_H_

#include <poll.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <span>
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

// The block of --buffered. A pipe holds 64 KiB on Linux, so that one block
// fills an empty pipe in one write and a reader's read of 64 KiB takes it
// whole. Into a file, larger blocks measured no faster and 16 KiB spent
// more time in the kernel; into a pipe, larger blocks were a third slower,
// the writer waiting for the reader to drain each (performance.md).
inline constexpr size_t kReportBlockBytes = size_t{64} << 10;

template <SystemIo Io>
class BasicFdSink final : public LineSink {
 public:
  BasicFdSink(int fd, Io& io, bool mute_sigpipe = false)
      : fd_(fd), io_(io), use_put_slow_(mute_sigpipe), mute_sigpipe_(mute_sigpipe) {}
  BasicFdSink(const BasicFdSink&) = delete;
  BasicFdSink& operator=(const BasicFdSink&) = delete;

  // Always inlined: the message loop writes a line here for every fill and
  // every message, and GCC's growth limits on the loop otherwise made some
  // of those writes a call, about 3 instructions a message on the deep
  // shape.
  [[gnu::always_inline]] void put(std::string_view line) override {
    if (use_put_slow_) [[unlikely]] {
      put_slow(line);
      return;
    }
    // Nearly every line goes out whole in its first write.
    const ssize_t n = io_.write(fd_, line.data(), line.size());
    if (n != static_cast<ssize_t>(line.size())) [[unlikely]] {
      put_rest(line, n);
    }
  }

  // Writes what the block holds. A failed sink's block is empty.
  void flush() override {
    if (block_ != nullptr) write_block();
  }

  // From here on, lines collect in `block` and are written a block at a
  // time. Called before the first line.
  void gather_in(std::span<char> block) {
    block_ = block.data();
    capacity_ = block.size();
    next_ = block_;
    limit_ = block_ + capacity_;
    use_put_slow_ = true;
  }

  // From here on, `report` is flushed before each line is written.
  void flush_first(LineSink& report) {
    flush_first_ = &report;
    use_put_slow_ = true;
  }

 private:
  // Carries on from a write of `text` that returned `result` until the
  // whole text is out: 0 then, else the errno that ended it.
  int finish_write(std::string_view text, ssize_t result) {
    for (;;) {
      if (result > 0) {
        text.remove_prefix(static_cast<size_t>(result));
        if (text.empty()) return 0;
      } else if (result == 0) {
        return EIO;  // nothing taken of a text that is not empty
      } else if (result == -EAGAIN || result == -EWOULDBLOCK) {
        const int waited = io_.wait(fd_, POLLOUT);
        if (waited != 0 && waited != -EINTR) return -waited;
      } else if (result != -EINTR) {
        return static_cast<int>(-result);
      }
      result = io_.write(fd_, text.data(), text.size());
    }
  }

  // The rest of a line that did not go out whole in its first write; out of
  // line so that the common path stays short.
  [[gnu::noinline]] void put_rest(std::string_view line, ssize_t result) {
    if (const int error = finish_write(line, result)) set_failed(error);
  }

  // put() for a sink that has failed, which drops the line, that gathers
  // lines in a block, that flushes another sink first or that mutes
  // SIGPIPE. A line that fits the block's room is the common case of a
  // gathering sink, and the one test it takes: the room between next_ and
  // limit_ is 0 unless the sink gathers and has not failed, and an empty
  // line, which no writer makes, is taken for one that does not fit.
  [[gnu::noinline]] void put_slow(std::string_view line) {
    // Read before the copy, whose stores the compiler must take to reach
    // the members too.
    char* const next = next_;
    if (line.size() - 1 < static_cast<size_t>(limit_ - next)) [[likely]] {
      copy_line(next, line);
      next_ = next + line.size();
      return;
    }
    put_slower(line);
  }

  [[gnu::noinline]] void put_slower(std::string_view line) {
    if (failed()) return;
    if (block_ != nullptr) {
      write_block();
      if (failed()) return;
      if (line.size() > capacity_) {
        write_whole(line);
        return;
      }
      copy_line(block_, line);
      next_ = block_ + line.size();
      return;
    }
    if (flush_first_ != nullptr) flush_first_->flush();
    write_whole(line);
  }

  // std::memcpy of `line` to `to`, with the short lengths of report lines
  // copied as two fixed moves that overlap, so that the common line needs
  // no call. Reads and writes no byte outside the line and its copy.
  [[gnu::always_inline]] static void copy_line(char* to, std::string_view line) {
    const char* const from = line.data();
    const size_t n = line.size();
    if (n >= 16 && n <= 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n > 32 && n <= 64) {
      std::memcpy(to, from, 32);
      std::memcpy(to + n - 32, from + n - 32, 32);
    } else if (n >= 8 && n < 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else {
      std::memcpy(to, from, n);
    }
  }

  // Writes the block, if it holds anything, and empties it. Out of line,
  // so that the message loop, which flushes the sink at its end, does not
  // grow by the writes.
  [[gnu::noinline]] void write_block() {
    if (next_ == block_) return;
    const std::string_view text(block_, static_cast<size_t>(next_ - block_));
    next_ = block_;
    write_whole(text);
  }

  // Fails the sink with `error`: every later line goes to put_slow(),
  // which drops it, the block's room gone with it.
  void set_failed(int error) {
    fail(error);
    use_put_slow_ = true;
    if (block_ != nullptr) next_ = block_;
    limit_ = next_;
  }

  // Writes all of `text` with SIGPIPE blocked where the sink mutes it; a
  // failure marks the sink failed.
  void write_whole(std::string_view text) {
    int error = 0;
    if (mute_sigpipe_) {
      SigpipeBlocked blocked;
      error = finish_write(text, io_.write(fd_, text.data(), text.size()));
      if (error == EPIPE) blocked.discard_pending();
    } else {
      error = finish_write(text, io_.write(fd_, text.data(), text.size()));
    }
    if (error != 0) set_failed(error);
  }

  int fd_;
  Io& io_;
  // Whether put() takes put_slow: failed, gathering in a block, flushing
  // another sink first or muting SIGPIPE. One flag, so that the common line
  // costs one test. Every failure sets it (set_failed()), as do gather_in()
  // and flush_first(); a sink that mutes SIGPIPE has it from the start.
  bool use_put_slow_;
  bool mute_sigpipe_;
  // The block, when gathering: capacity_ bytes, of which those before
  // next_ (never past the block's end) are the lines put since the last
  // block was written, whole and in order. Empty otherwise, and once the
  // sink has failed: a block is emptied before it is written. limit_ is the
  // block's end while gathering and the sink has not failed, else next_,
  // so that no line has room. Without a block both point at no_block_, so
  // that neither is ever null.
  char* block_ = nullptr;
  size_t capacity_ = 0;
  char no_block_[1] = {};
  char* next_ = no_block_;
  char* limit_ = no_block_;
  LineSink* flush_first_ = nullptr;
};

// Sets `out` and `err` up for --buffered: the report written a block of
// `block` at a time, and each diagnostic after the report's lines before
// it.
template <SystemIo Io>
void write_in_blocks(BasicFdSink<Io>& out, BasicFdSink<Io>& err, std::span<char> block) {
  out.gather_in(block);
  err.flush_first(out);
}

using FdSink = BasicFdSink<PosixIo>;

#endif  // MATCHER_IO_FD_SINK_H_
