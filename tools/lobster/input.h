// Input: the bytes of the LOBSTER file, from a named file or standard
// input ("-"), inflated when they are gzip data.
//
// gzip is told by its first two bytes (1f 8b), never by a name, so that a
// compressed file reads the same under any name and through a pipe. A
// file of several gzip members (gzip files joined by cat) reads as their
// contents one after another. Plain bytes are read as they come.
//
// Owns the descriptor of a named file, its compressed block and zlib's
// state. Errors are values: read_input() reports a failure, and
// input_error() says what it was.
#ifndef MATCHER_LOBSTER_INPUT_H_
#define MATCHER_LOBSTER_INPUT_H_

#include <zlib.h>

#include <cstddef>
#include <memory>
#include <string>

#include "line_reader.h"

namespace lobster {

struct Input {
  int fd = -1;
  bool owns_fd = false;
  bool gzip = false;
  z_stream zlib{};
  bool zlib_ready = false;
  bool member_ended = false;  // the last gzip member read to its end
  bool source_ended = false;  // read(2) has given 0
  std::unique_ptr<unsigned char[]> block;
  size_t block_capacity = size_t{1} << 18;
  // The plain bytes read while looking for the gzip magic, served first.
  size_t pending_begin = 0;
  size_t pending_end = 0;
  int error = 0;           // the errno of a failed read
  std::string gzip_fault;  // or what is wrong with the gzip data

  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();
};

// Opens `name` ("-": standard input) and reads its first bytes: false with
// input.error set when it cannot be read.
bool open_input(Input& input, const std::string& name);

// Up to `room` bytes of the contents into `to`.
ReadResult read_input(Input& input, char* to, size_t room);

// What made read_input() fail: the system's text for its errno, or the
// fault in the gzip data.
std::string input_error(const Input& input);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_INPUT_H_
