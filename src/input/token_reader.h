// TokenReader: splits the input into tokens (see token.h).
//
// Input is read in blocks of 64 KiB, and the source is asked for more only
// when the current token cannot be completed from what is buffered, so the
// reader never waits for input beyond the token it is asked for. A token
// that fits the buffer is returned as a view into it, valid until the next
// call of next(). A token longer than kMaxTokenLength is still read whole,
// in bounded memory: only its first bytes are kept, and its full length is
// reported.
#ifndef MATCHER_INPUT_TOKEN_READER_H_
#define MATCHER_INPUT_TOKEN_READER_H_

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "bytes/le_word.h"
#include "input/token.h"
#include "io/byte_source.h"

enum class ReadStatus { kToken, kEnd, kError };

class TokenReader {
 public:
  static constexpr size_t kBlockSize = size_t{64} << 10;

  explicit TokenReader(ByteSource& source);
  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // The next token; kEnd at the end of input, kError when a read failed
  // (see error()). After kEnd or kError every later call returns the same.
  ReadStatus next(Token& token) {
    // Fast path: a token that ends before the end of the buffered data is
    // complete. The sentinels stop both scans.
    const char* p = pos_;
    while (is_token_space(*p)) ++p;
    const char* const start = p;
    p = token_end(p);
    if (p >= end_) return next_slow(token);
    token_start_ = start;
    pos_ = p;
    set_unread_allowed(true);
    token.text = std::string_view(start, static_cast<size_t>(p - start));
    token.length = token.text.size();
    return ReadStatus::kToken;
  }

  // The buffered input from the current position, for a caller that parses
  // a whole message in one pass. The window is followed by the bytes "x ",
  // so a scan for white space stops at its end at the latest, and a token
  // that reaches its end, which may go on in input not read yet, does not
  // end at white space there; then comes the read-ahead (token.h). At the
  // end of input the window ends with a newline that the input may lack.
  std::string_view window() const {
    return std::string_view(pos_, static_cast<size_t>(end_ - pos_));
  }
  // Consumes the window up to `p`, a position in it or its end.
  void consume_to(const char* p) {
    assert(p >= pos_ && p <= end_);
    set_unread_allowed(false);
    pos_ = p;
  }

  // Makes next() return the token it returned last once more. Only for a
  // token of at most kMaxTokenLength bytes, and only right after next().
  void unread() {
    assert(unread_allowed_);
    set_unread_allowed(false);
    pos_ = token_start_;
  }

  // errno of the failed read after kError.
  int error() const { return error_; }

 private:
  // The first white-space byte at or after `p`, eight bytes at a time: a
  // word's bytes below 0x21 are flagged, the lowest flag is exact, and
  // bytes of 0x80 and above are never flagged. The scan may read up to
  // seven bytes past the white-space byte that stops it; the buffer's
  // padding keeps that in bounds.
  static const char* token_end(const char* p) {
    static_assert(kReadAheadBytes >= sizeof(uint64_t) - 1);
    constexpr uint64_t kOnes = 0x0101010101010101;
    for (;;) {
      const uint64_t word = load_le64(p);
      const uint64_t low = (word - kOnes * 0x21) & ~word & (kOnes * 0x80);
      if (low == 0) {
        p += sizeof word;
        continue;
      }
      p += std::countr_zero(low) / 8;
      if (is_token_space(*p)) return p;
      ++p;  // a control byte other than white space belongs to the token
    }
  }

  // Whether unread() may be called: right after next() has returned a
  // token of at most kMaxTokenLength bytes. Kept only where asserts are.
  void set_unread_allowed([[maybe_unused]] bool allowed) {
#ifndef NDEBUG
    unread_allowed_ = allowed;
#endif
  }

  ReadStatus next_slow(Token& token);
  // Appends what the source has to the buffer; false after a failed read.
  bool fill();
  void set_sentinels();
  ReadStatus finish_long_token(Token& token);

  ByteSource& source_;
  // The buffer holds a carried-over partial token (at most kMaxTokenLength
  // bytes) plus a whole block, and at the end of input one newline more.
  // After the data come the sentinels "x ", so that the scanning loops need
  // no bounds test: a white-space scan stops at the "x", a token scan at the
  // space after it, one byte past the data. Eight bytes of padding follow
  // for token_end(). After a failed read the buffer is empty.
  std::unique_ptr<char[]> buffer_;
  // The kept start of a long token, then a white-space byte and padding,
  // as after a token in the buffer. Allocated for the first long token.
  std::unique_ptr<char[]> long_prefix_;
  // Positions in the buffer, kept as pointers rather than offsets so that
  // the window costs a load each: the reader's position, never past the
  // end of the data; the end of the data, where the sentinels are; the
  // start of the token that next() returned last.
  const char* pos_;
  char* end_;
  const char* token_start_;
  bool at_end_ = false;  // the source has no more
  int error_ = 0;
#ifndef NDEBUG
  bool unread_allowed_ = false;
#endif
};

#endif  // MATCHER_INPUT_TOKEN_READER_H_
