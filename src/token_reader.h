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

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "byte_source.h"
#include "le_word.h"

inline constexpr size_t kMaxTokenLength = 4096;

namespace token_reader_internal {
constexpr std::array<bool, 256> make_space_table() {
  std::array<bool, 256> table{};
  for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = true;
  return table;
}
inline constexpr std::array<bool, 256> kSpace = make_space_table();
}  // namespace token_reader_internal

// Whether `c` separates tokens.
inline bool is_token_space(char c) {
  return token_reader_internal::kSpace[static_cast<unsigned char>(c)];
}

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
  ReadStatus next(Token& token) {
    // Fast path: a token that ends before the end of the buffered data is
    // complete. The sentinels stop both scans.
    const char* const data = buffer_.get();
    const char* p = data + pos_;
    while (is_token_space(*p)) ++p;
    const char* const start = p;
    p = token_end(p);
    if (p >= data + size_) return next_slow(token);
    token_start_ = static_cast<size_t>(start - data);
    pos_ = static_cast<size_t>(p - data);
    token.text = std::string_view(start, static_cast<size_t>(p - start));
    token.length = token.text.size();
    return ReadStatus::kToken;
  }

  // The buffered input from the current position, for a caller that parses
  // a whole message in one pass. The window is followed by the bytes " x ",
  // so a scan for white space stops at its end at the latest, and by eight
  // more readable bytes. A token that reaches the end of the window may go on
  // in input not read yet.
  std::string_view window() const { return std::string_view(buffer_.get() + pos_, size_ - pos_); }
  // Consumes the first `n` bytes of the window.
  void consume(size_t n) { pos_ += n; }

  // Makes next() return the token it returned last once more. Only for a
  // token of at most kMaxTokenLength bytes, and only right after next().
  void unread() { pos_ = token_start_; }

  // Whether next() has returned kEnd.
  bool ended() const { return ended_; }

  // errno of the failed read after kError.
  int error() const { return error_; }

 private:
  // The first white-space byte at or after `p`, eight bytes at a time: a
  // word's bytes below 0x21 are flagged, the lowest flag is exact, and
  // bytes of 0x80 and above are never flagged. The scan may read up to
  // seven bytes past the white-space byte that stops it; the buffer's
  // padding keeps that in bounds.
  static const char* token_end(const char* p) {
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

  ReadStatus next_slow(Token& token);
  // Appends what the source has to the buffer; false after a failed read.
  bool fill();
  void set_sentinels();
  ReadStatus finish_long_token(Token& token);

  ByteSource& source_;
  // The buffer holds a carried-over partial token (at most kMaxTokenLength
  // bytes) plus a whole block. After the data come the sentinels " x ", so
  // that the scanning loops need no bounds test: a token scan stops at the
  // first, a white-space scan at the "x", whose token scan stops at the
  // last. Eight bytes of padding follow for token_end(). After a failed
  // read the buffer is empty.
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<char[]> long_prefix_;  // allocated for the first long token
  size_t pos_ = 0;                       // never past size_
  size_t size_ = 0;
  size_t token_start_ = 0;
  bool at_end_ = false;  // the source has no more
  bool ended_ = false;
  int error_ = 0;
};

#endif  // MATCHER_TOKEN_READER_H_
