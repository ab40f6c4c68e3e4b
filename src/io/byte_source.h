// ByteSource: where the token reader gets its input bytes.
//
// The program reads file descriptor 0 (FdSource); tests, benchmarks and the
// fuzz target read from memory. A read returns what is there, up to `capacity` bytes,
// and waits only when nothing is there yet.
#ifndef MATCHER_IO_BYTE_SOURCE_H_
#define MATCHER_IO_BYTE_SOURCE_H_

#include <cstddef>
#include <string_view>

struct ReadResult {
  size_t size = 0;  // bytes read; 0 with error 0 means end of input
  int error = 0;    // errno of a failed read, 0 otherwise
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual ReadResult read(char* buffer, size_t capacity) = 0;
};

// Serves a string in pieces of at most `piece` bytes per read, the way a
// pipe may; the string must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view data, size_t piece = static_cast<size_t>(-1))
      : data_(data), piece_(piece) {}
  ReadResult read(char* buffer, size_t capacity) override;

 private:
  std::string_view data_;
  size_t piece_;
};

#endif  // MATCHER_IO_BYTE_SOURCE_H_
