#include "input/token_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

constexpr size_t kCapacity = kMaxTokenLength + TokenReader::kBlockSize;
// After the data: "x ", then the read-ahead.
constexpr size_t kSentinels = 2;
constexpr size_t kPadding = kReadAheadBytes;

}  // namespace

TokenReader::TokenReader(ByteSource& source)
    : source_(source),
      // Not zeroed: set_sentinels() writes every byte past the data that a
      // scan may read.
      buffer_(std::make_unique_for_overwrite<char[]>(kCapacity + kSentinels + kPadding)),
      pos_(buffer_.get()),
      end_(buffer_.get()),
      token_start_(buffer_.get()) {
  set_sentinels();
}

void TokenReader::set_sentinels() {
  end_[0] = 'x';
  end_[1] = ' ';
  // The read-ahead, which may be bytes no read has reached yet.
  std::memset(end_ + kSentinels, 0, kPadding);
}

bool TokenReader::fill() {
  // What is buffered is at most a carried-over partial token, so a whole
  // block always fits.
  const size_t size = static_cast<size_t>(end_ - buffer_.get());
  assert(size <= kMaxTokenLength);
  const ReadResult r = source_.read(end_, std::min(kBlockSize, kCapacity - size));
  if (r.error != 0) {
    error_ = r.error;
    pos_ = end_ = buffer_.get();
    set_sentinels();
    return false;
  }
  end_ += r.size;
  if (r.size == 0) {
    // The input's last token ends at white space in the data, as every
    // other does, not at the sentinel "x". The capacity left for a block
    // has room for this byte.
    at_end_ = true;
    *end_++ = '\n';
  }
  set_sentinels();
  return true;
}

ReadStatus TokenReader::next_slow(Token& token) {
  set_unread_allowed(false);
  if (error_ != 0) return ReadStatus::kError;
  char* const buf = buffer_.get();
  const char* p = pos_;
  for (;;) {
    while (is_token_space(*p)) ++p;
    if (p < end_) break;
    pos_ = end_;  // the scan may have stopped in the sentinels
    if (at_end_) return ReadStatus::kEnd;
    p = pos_ = end_ = buf;
    if (!fill()) return ReadStatus::kError;
  }
  const char* start = p;
  for (;;) {
    // A token that runs to the end of the data stops the scan one byte
    // past it, at the space after the sentinel "x".
    p = std::min<const char*>(token_end(p), end_);
    pos_ = p;
    if (p < end_ || at_end_) break;
    // The token runs to the end of the buffered input: carry it to the
    // front and read on.
    const size_t partial = static_cast<size_t>(end_ - start);
    if (partial > kMaxTokenLength) {
      token_start_ = start;
      return finish_long_token(token);
    }
    std::memmove(buf, start, partial);
    start = buf;
    p = pos_ = end_ = buf + partial;
    if (!fill()) return ReadStatus::kError;
  }
  token_start_ = start;
  set_unread_allowed(true);
  token.text = std::string_view(start, static_cast<size_t>(p - start));
  token.length = token.text.size();
  return ReadStatus::kToken;
}

ReadStatus TokenReader::finish_long_token(Token& token) {
  constexpr size_t kKept = kMaxTokenLength + 1;
  if (!long_prefix_) {
    long_prefix_ = std::make_unique<char[]>(kKept + 1 + kPadding);
    long_prefix_[kKept] = ' ';
  }
  std::memcpy(long_prefix_.get(), token_start_, kKept);
  uint64_t length = static_cast<uint64_t>(end_ - token_start_);
  char* const buf = buffer_.get();
  for (;;) {
    pos_ = end_ = buf;
    if (!fill()) return ReadStatus::kError;
    const char* const p = std::min<const char*>(token_end(buf), end_);
    length += static_cast<uint64_t>(p - buf);
    pos_ = p;
    if (p < end_ || at_end_) break;
  }
  token_start_ = pos_;
  set_unread_allowed(false);
  token.text = std::string_view(long_prefix_.get(), kKept);
  token.length = length;
  return ReadStatus::kToken;
}
