/*
 * Hands out views into one buffer, refilling it when the bytes held contain no newline. Between
 * calls begin_ and end_ mark what is unread; a refill first moves that part to the front, which is
 * why an earlier view does not outlast the next call.
 */
#include "line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

// A refill starts with at most kMaxLineBytes left over, so a full block fits behind them.
LineReader::LineReader(int fd) : fd_(fd), buffer_(kBlockBytes + kMaxLineBytes) {}

LineReader::Status LineReader::next(std::string_view& line) {
  for (;;) {
    const char* const data = buffer_.data();
    const void* const newline = std::memchr(data + begin_, '\n', end_ - begin_);
    if (newline != nullptr) {
      const auto at = static_cast<size_t>(static_cast<const char*>(newline) - data);
      if (at - begin_ > kMaxLineBytes) break;
      line = std::string_view(data + begin_, at - begin_);
      begin_ = at + 1;
      ++line_number_;
      return Status::kLine;
    }
    if (end_ - begin_ > kMaxLineBytes) break;
    if (at_end_) {
      if (begin_ == end_) return Status::kEnd;
      line = std::string_view(data + begin_, end_ - begin_);
      begin_ = end_;
      ++line_number_;
      return Status::kLine;
    }
    // What is left is a line's start, shorter than the bound: it moves to
    // the front, and a whole block is read behind it.
    std::memmove(buffer_.data(), data + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    ssize_t n = 0;
    do {
      n = read(fd_, buffer_.data() + end_, kBlockBytes);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      error_ = errno;
      return Status::kReadError;
    }
    if (n == 0) at_end_ = true;
    end_ += static_cast<size_t>(n);
  }
  // begin_ stays at the long line, so a further call would report it again instead of going on.
  ++line_number_;
  return Status::kTooLong;
}
