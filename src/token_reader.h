// TokenReader: splits the input into tokens.
//
// A token is a maximal run of bytes other than the six ASCII white-space
// characters (space, \t, \n, \v, \f, \r); every other byte, NUL and
// non-ASCII included, belongs to a token.
//
// Input is read in blocks of up to 64 KiB, and the source is asked for more
// only when the current token cannot be completed from what is buffered, so
// the reader never waits for input beyond the token it is asked for. A token
// that fits the buffer is returned as a view into it, valid until the next
// call of next(). A token longer than kMaxTokenLength is still read whole, in
// bounded memory: only its first bytes are kept, and its full length is
// reported.
#ifndef MATCHER_TOKEN_READER_H_
#define MATCHER_TOKEN_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "byte_source.h"

inline constexpr size_t kMaxTokenLength = 4096;

struct Token {
  // The token, or for a token longer than kMaxTokenLength its first
  // kMaxTokenLength + 1 bytes.
  std::string_view text;
  uint64_t length = 0;

  bool too_long() const { return length > kMaxTokenLength; }
};

enum class ReadStatus { kToken, kEnd, kError };

class TokenReader {
 public:
  static constexpr size_t kBlockSize = size_t{64} << 10;

  explicit TokenReader(ByteSource& source);
  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // The next token; kEnd at the end of input, kError when a read failed
  // (see error()). After kEnd or kError every later call returns the same.
  ReadStatus next(Token& token);

  // Makes next() return the token it returned last once more. Only for a
  // token of at most kMaxTokenLength bytes, and only right after next().
  void unread() { pos_ = token_start_; }

  // Whether next() has returned kEnd.
  bool ended() const { return ended_; }

  // errno of the failed read after kError.
  int error() const { return error_; }

 private:
  // Appends what the source has to the buffer; false after a failed read.
  bool fill();
  void set_sentinels();
  ReadStatus finish_long_token(Token& token);

  ByteSource& source_;
  // The buffer holds a carried-over partial token (at most kMaxTokenLength
  // bytes) plus a whole block, and one white-space byte after the
  // data, followed by one other byte, so that the scanning loops need no
  // bounds test.
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<char[]> long_prefix_;  // allocated for the first long token
  size_t pos_ = 0;
  size_t size_ = 0;
  size_t token_start_ = 0;
  bool at_end_ = false;  // the source has no more
  bool ended_ = false;
  int error_ = 0;
};

#endif  // MATCHER_TOKEN_READER_H_
