/*
 * Copies from the front of a shrinking view; once it is empty, reads return size 0, the end of
 * input.
 */
#include "io/byte_source.h"

#include <algorithm>
#include <cstring>

ReadResult MemorySource::read(char* buffer, size_t capacity) {
  const size_t n = std::min({capacity, piece_, data_.size()});
  std::memcpy(buffer, data_.data(), n);
  data_.remove_prefix(n);
  return ReadResult{n, 0};
}
