// LineReader: the lines of a file, read through a descriptor in blocks of
// 1 MiB, in memory fixed whatever the file's size. It does not own the
// descriptor.
//
// A line is the bytes before a newline, or before the end of the file when
// the last line has none. A line longer than kMaxLineBytes is an error, not
// a line: no report or times line comes near it, and the bound keeps the
// buffer fixed. A view handed out stays valid until the next call.
#ifndef MATCHER_TOOLS_SUMMARY_LINE_READER_H_
#define MATCHER_TOOLS_SUMMARY_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class LineReader {
 public:
  static constexpr size_t kBlockBytes = size_t{1} << 20;
  static constexpr size_t kMaxLineBytes = 4096;

  enum class Status { kLine, kEnd, kTooLong, kReadError };

  explicit LineReader(int fd);

  // The next line, without its newline.
  Status next(std::string_view& line);

  // The number of the line last handed out (or, after kTooLong, of the
  // line that was too long), from 1.
  uint64_t line_number() const { return line_number_; }
  // errno of a kReadError.
  int error() const { return error_; }

 private:
  int fd_;
  std::vector<char> buffer_;
  // The bytes read and not yet handed out.
  size_t begin_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  uint64_t line_number_ = 0;
  int error_ = 0;
};

#endif  // MATCHER_TOOLS_SUMMARY_LINE_READER_H_
