#include "input/token_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

constexpr size_t kCapacity = kMaxTokenLength + TokenReader::kBlockSize;
// After the data: " x ", then the read-ahead.
constexpr size_t kSentinels = 3;
constexpr size_t kPadding = kReadAheadBytes;

}  // namespace

TokenReader::TokenReader(ByteSource& source)
    : source_(source), buffer_(std::make_unique<char[]>(kCapacity + kSentinels + kPadding)) {
  set_sentinels();
}

void TokenReader::set_sentinels() {
  buffer_[size_] = ' ';
  buffer_[size_ + 1] = 'x';
  buffer_[size_ + 2] = ' ';
}

bool TokenReader::fill() {
  // What is buffered is at most a carried-over partial token, so a whole
  // block always fits.
  assert(size_ <= kMaxTokenLength);
  const ReadResult r = source_.read(buffer_.get() + size_, std::min(kBlockSize, kCapacity - size_));
  if (r.error != 0) {
    error_ = r.error;
    pos_ = size_ = 0;
    set_sentinels();
    return false;
  }
  if (r.size == 0) at_end_ = true;
  size_ += r.size;
  set_sentinels();
  return true;
}

ReadStatus TokenReader::next_slow(Token& token) {
  set_unreadable(false);
  if (error_ != 0) return ReadStatus::kError;
  char* const buf = buffer_.get();
  for (;;) {
    while (is_token_space(buf[pos_])) ++pos_;
    if (pos_ < size_) break;
    pos_ = size_;  // the scan may have stopped in the sentinels
    if (at_end_) {
      ended_ = true;
      return ReadStatus::kEnd;
    }
    pos_ = size_ = 0;
    if (!fill()) return ReadStatus::kError;
  }
  size_t start = pos_;
  for (;;) {
    const size_t p = static_cast<size_t>(token_end(buf + pos_) - buf);
    pos_ = p;
    if (p < size_ || at_end_) break;
    // The token runs to the end of the buffered input: carry it to the
    // front and read on.
    const size_t partial = size_ - start;
    if (partial > kMaxTokenLength) {
      token_start_ = start;
      return finish_long_token(token);
    }
    std::memmove(buf, buf + start, partial);
    start = 0;
    pos_ = size_ = partial;
    if (!fill()) return ReadStatus::kError;
  }
  token_start_ = start;
  set_unreadable(true);
  token.text = std::string_view(buf + start, pos_ - start);
  token.length = pos_ - start;
  return ReadStatus::kToken;
}

ReadStatus TokenReader::finish_long_token(Token& token) {
  constexpr size_t kKept = kMaxTokenLength + 1;
  if (!long_prefix_) {
    long_prefix_ = std::make_unique<char[]>(kKept + 1 + kPadding);
    long_prefix_[kKept] = ' ';
  }
  std::memcpy(long_prefix_.get(), buffer_.get() + token_start_, kKept);
  uint64_t length = size_ - token_start_;
  char* const buf = buffer_.get();
  for (;;) {
    pos_ = size_ = 0;
    if (!fill()) return ReadStatus::kError;
    const size_t p = static_cast<size_t>(token_end(buf) - buf);
    length += p;
    pos_ = p;
    if (p < size_ || at_end_) break;
  }
  token_start_ = pos_;
  set_unreadable(false);
  token.text = std::string_view(long_prefix_.get(), kKept);
  token.length = length;
  return ReadStatus::kToken;
}
