// MessageOut: the matcher messages the conversion writes, counted and
// formatted ("BUY 100 10000", "SELL ...", "CANCEL 3", one a line) into a
// block that goes to the spool (spool.h) whenever it fills.
//
// An output of less than a block never reaches the spool: it is written
// from the block at the end, and no temporary file is made. Owns the block
// and the spool. Invariant: `count` messages have been put, the last
// `used` bytes of them still in the block.
#ifndef MATCHER_LOBSTER_MESSAGE_OUT_H_
#define MATCHER_LOBSTER_MESSAGE_OUT_H_

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "spool.h"

namespace lobster {

struct MessageOut {
  static constexpr size_t kBlock = 1 << 20;
  // Room for the longest message, "SELL 2147483647 2147483647\n".
  static constexpr size_t kLongest = 32;

  std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kBlock);
  size_t used = 0;
  uint32_t count = 0;
  Spool spool;
};

// Hands the block to the spool.
void flush_block(MessageOut& out);

namespace detail {

inline char* make_room(MessageOut& out) {
  if (MessageOut::kBlock - out.used < MessageOut::kLongest) [[unlikely]] {
    flush_block(out);
  }
  return out.block.get() + out.used;
}

inline char* put_number(char* at, uint32_t value) {
  return std::to_chars(at, at + 10, value).ptr;
}

}  // namespace detail

// Puts a BUY or SELL message; returns its number.
inline uint32_t put_order(MessageOut& out, bool buy, uint32_t size, uint32_t ticks) {
  char* const start = detail::make_room(out);
  char* at = start;
  const std::string_view word = buy ? std::string_view("BUY ") : std::string_view("SELL ");
  at = std::copy(word.begin(), word.end(), at);
  at = detail::put_number(at, size);
  *at++ = ' ';
  at = detail::put_number(at, ticks);
  *at++ = '\n';
  out.used += static_cast<size_t>(at - start);
  return ++out.count;
}

inline void put_cancel(MessageOut& out, uint32_t message) {
  char* const start = detail::make_room(out);
  char* at = start;
  constexpr std::string_view kCancel = "CANCEL ";
  at = detail::put_number(std::copy(kCancel.begin(), kCancel.end(), at), message);
  *at++ = '\n';
  out.used += static_cast<size_t>(at - start);
  ++out.count;
}

}  // namespace lobster

#endif  // MATCHER_LOBSTER_MESSAGE_OUT_H_
