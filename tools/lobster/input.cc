#include "input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "line_reader.h"

namespace lobster {

namespace {

// read(2) that retries an interruption and waits on a descriptor that is
// non-blocking, as a shell may hand one over: -1 only for a real failure.
ssize_t read_some(int fd, void* to, size_t room) {
  for (;;) {
    const ssize_t n = read(fd, to, room);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return -1;
  }
}

ReadResult failed(Input& input, int error) {
  input.error = error;
  return ReadResult{0, true};
}

ReadResult gzip_failed(Input& input, std::string fault) {
  input.gzip_fault = std::move(fault);
  return ReadResult{0, true};
}

ReadResult read_gzip(Input& input, char* to, size_t room) {
  z_stream& z = input.zlib;
  // zlib counts in 32 bits.
  const auto out_room = static_cast<uInt>(room < UINT_MAX ? room : UINT_MAX);
  z.next_out = reinterpret_cast<Bytef*>(to);
  z.avail_out = out_room;
  while (z.avail_out == out_room) {
    if (z.avail_in == 0) {
      if (input.source_ended) {
        if (input.member_ended) return ReadResult{};
        return gzip_failed(input, "the gzip data ends early");
      }
      const ssize_t n = read_some(input.fd, input.block.get(), input.block_capacity);
      if (n < 0) return failed(input, errno);
      if (n == 0) {
        input.source_ended = true;
        continue;
      }
      z.next_in = input.block.get();
      z.avail_in = static_cast<uInt>(n);
    }
    if (input.member_ended) {
      // More bytes after a member: the next member, or a fault inflate names.
      inflateReset(&z);
      input.member_ended = false;
    }
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      input.member_ended = true;
    } else if (status == Z_MEM_ERROR) {
      return gzip_failed(input, "out of memory for the gzip data");
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      return gzip_failed(input, std::string("the gzip data is corrupt (") +
                                    (z.msg != nullptr ? z.msg : "unknown fault") + ")");
    }
  }
  return ReadResult{out_room - z.avail_out, false};
}

}  // namespace

Input::~Input() {
  if (zlib_ready) inflateEnd(&zlib);
  if (owns_fd && fd >= 0) close(fd);
}

bool open_input(Input& input, const std::string& name) {
  if (name == "-") {
    input.fd = STDIN_FILENO;
  } else {
    input.fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (input.fd < 0) {
      input.error = errno;
      return false;
    }
    input.owns_fd = true;
  }
  input.block = std::make_unique_for_overwrite<unsigned char[]>(input.block_capacity);
  // A pipe may give the magic's two bytes in two reads.
  while (input.pending_end < 2) {
    const ssize_t n = read_some(input.fd, input.block.get() + input.pending_end,
                                input.block_capacity - input.pending_end);
    if (n < 0) {
      input.error = errno;
      return false;
    }
    if (n == 0) {
      input.source_ended = true;
      break;
    }
    input.pending_end += static_cast<size_t>(n);
  }
  if (input.pending_end >= 2 && input.block[0] == 0x1F && input.block[1] == 0x8B) {
    input.gzip = true;
    // 16 + 15: a gzip wrapper around a window of up to 32 KiB.
    if (inflateInit2(&input.zlib, 16 + MAX_WBITS) != Z_OK) {
      input.error = ENOMEM;
      return false;
    }
    input.zlib_ready = true;
    input.zlib.next_in = input.block.get();
    input.zlib.avail_in = static_cast<uInt>(input.pending_end);
    input.pending_end = 0;
  }
  return true;
}

ReadResult read_input(Input& input, char* to, size_t room) {
  if (input.gzip) return read_gzip(input, to, room);
  if (input.pending_begin < input.pending_end) {
    const size_t n = std::min(room, input.pending_end - input.pending_begin);
    std::memcpy(to, input.block.get() + input.pending_begin, n);
    input.pending_begin += n;
    return ReadResult{n, false};
  }
  if (input.source_ended) return ReadResult{};
  const ssize_t n = read_some(input.fd, to, room);
  if (n < 0) return failed(input, errno);
  if (n == 0) input.source_ended = true;
  return ReadResult{static_cast<size_t>(n), false};
}

std::string input_error(const Input& input) {
  if (!input.gzip_fault.empty()) return input.gzip_fault;
  return std::strerror(input.error);
}

}  // namespace lobster
