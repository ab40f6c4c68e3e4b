// Line reader: cuts the bytes of a source into lines and hands each to a
// callback, numbered from 1, without its '\n'. A last line without a '\n'
// is a line; a '\n' at the very end does not begin another.
//
// The reader owns one buffer, of a MiB at first; it grows only to hold a
// line longer than it, so memory follows the longest line, never the
// input's length. A line that has outgrown the buffer is first searched for
// a byte that is not ASCII, which decides its fate before its end is read
// (such a line is an error wherever its end is): it is then handed over as
// it stands, so that a binary file given by mistake fails at once rather
// than be read whole.
//
// `read(char* to, size_t room)` returns a ReadResult; `on_line(number,
// line, ahead)` returns false to stop, as it must for a line that holds a
// byte that is not ASCII (line 1's byte-order mark aside). `ahead` is what
// has been read after the line, the next lines or part of them, for a
// callback that looks ahead; it is valid only during the call.
#ifndef MATCHER_LOBSTER_LINE_READER_H_
#define MATCHER_LOBSTER_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace lobster {

struct ReadResult {
  size_t bytes = 0;  // 0 at the end of the input
  bool failed = false;
};

enum class LinesOutcome { kEnd, kStopped, kReadFailed };

namespace detail {

inline bool holds_non_ascii(std::string_view text) {
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0x80) != 0) return true;
  }
  return false;
}

}  // namespace detail

template <typename Read, typename OnLine>
LinesOutcome read_lines(Read&& read, OnLine&& on_line, size_t first_capacity = size_t{1} << 20) {
  size_t capacity = first_capacity;
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(capacity);
  size_t begin = 0;    // the start of the first line not handed over
  size_t scanned = 0;  // where the search for its '\n' goes on
  size_t end = 0;      // the end of the bytes read
  uint64_t number = 0;
  for (;;) {
    while (scanned < end) {
      const void* found = std::memchr(buffer.get() + scanned, '\n', end - scanned);
      if (found == nullptr) {
        scanned = end;
        break;
      }
      const size_t newline = static_cast<size_t>(static_cast<const char*>(found) - buffer.get());
      if (!on_line(++number, std::string_view(buffer.get() + begin, newline - begin),
                   std::string_view(buffer.get() + newline + 1, end - newline - 1))) {
        return LinesOutcome::kStopped;
      }
      begin = scanned = newline + 1;
    }
    if (begin > 0) {
      std::memmove(buffer.get(), buffer.get() + begin, end - begin);
      end -= begin;
      scanned -= begin;
      begin = 0;
    }
    if (end == capacity) {
      std::string_view line(buffer.get(), end);
      // Line 1's byte-order mark is no fault; the converter drops it.
      if (number == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
      if (detail::holds_non_ascii(line)) {
        on_line(++number, std::string_view(buffer.get(), end), std::string_view());
        return LinesOutcome::kStopped;
      }
      std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
      std::memcpy(larger.get(), buffer.get(), end);
      buffer = std::move(larger);
      capacity *= 2;
    }
    const ReadResult got = read(buffer.get() + end, capacity - end);
    if (got.failed) return LinesOutcome::kReadFailed;
    if (got.bytes == 0) {
      if (end > 0 && !on_line(++number, std::string_view(buffer.get(), end), std::string_view())) {
        return LinesOutcome::kStopped;
      }
      return LinesOutcome::kEnd;
    }
    end += got.bytes;
  }
}

// LinePuller: the same lines, one per call of next(), for a file read
// beside another, a line of one for an event of the other. The rules are
// read_lines()'s: a buffer that grows only for a line longer than it, and
// an outgrown line with a byte that is not ASCII handed over at once, as
// it stands. A line is valid until the next call; a caller stops at the
// first line it rejects, as read_lines()'s callbacks do.
enum class Pulled { kLine, kEnd, kReadFailed };

template <typename Read>
class LinePuller {
 public:
  explicit LinePuller(Read read, size_t first_capacity = size_t{1} << 20)
      : read_(std::move(read)),
        capacity_(first_capacity),
        buffer_(std::make_unique_for_overwrite<char[]>(first_capacity)) {}

  // kLine with `line` set and number() its number.
  Pulled next(std::string_view& line) {
    for (;;) {
      if (scanned_ < end_) {
        const void* found = std::memchr(buffer_.get() + scanned_, '\n', end_ - scanned_);
        if (found != nullptr) {
          const size_t newline =
              static_cast<size_t>(static_cast<const char*>(found) - buffer_.get());
          line = std::string_view(buffer_.get() + begin_, newline - begin_);
          begin_ = scanned_ = newline + 1;
          ++number_;
          return Pulled::kLine;
        }
        scanned_ = end_;
      }
      if (ended_) {
        if (begin_ == end_) return Pulled::kEnd;
        line = std::string_view(buffer_.get() + begin_, end_ - begin_);
        begin_ = scanned_ = end_;
        ++number_;
        return Pulled::kLine;
      }
      if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        scanned_ -= begin_;
        begin_ = 0;
      }
      if (end_ == capacity_) {
        std::string_view start(buffer_.get(), end_);
        if (number_ == 0 && start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
        if (detail::holds_non_ascii(start)) {
          line = std::string_view(buffer_.get(), end_);
          begin_ = scanned_ = end_;
          ++number_;
          return Pulled::kLine;
        }
        std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
        std::memcpy(larger.get(), buffer_.get(), end_);
        buffer_ = std::move(larger);
        capacity_ *= 2;
      }
      const ReadResult got = read_(buffer_.get() + end_, capacity_ - end_);
      if (got.failed) return Pulled::kReadFailed;
      if (got.bytes == 0) ended_ = true;
      end_ += got.bytes;
    }
  }

  uint64_t number() const { return number_; }

 private:
  Read read_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;    // the start of the first line not handed over
  size_t scanned_ = 0;  // where the search for its '\n' goes on
  size_t end_ = 0;      // the end of the bytes read
  uint64_t number_ = 0;
  bool ended_ = false;  // the source has given 0
};

}  // namespace lobster

#endif  // MATCHER_LOBSTER_LINE_READER_H_
