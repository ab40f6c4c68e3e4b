/*
 * Pins the byte order of 64-bit loads and stores, and holds the bytewise forms to the same
 * results.
 */
#include "bytes/le_word.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

TEST(LeWordTest, TheFirstByteIsTheLowestOnEveryMachine) {
  const char bytes[] = "\x01\x02\x03\x04\x05\x06\x07\x88\xff";
  EXPECT_EQ(load_le64(bytes), 0x8807060504030201u);
  // Ends on the ninth byte, 0xff; of two neighbouring addresses, at least one is unaligned.
  EXPECT_EQ(load_le64(bytes + 1), 0xff88070605040302u);
  // The portable form, which big-endian machines take, agrees wherever the
  // plain load is taken.
  for (int offset = 0; offset < 2; ++offset) {
    EXPECT_EQ(load_le64_bytewise(bytes + offset), load_le64(bytes + offset));
  }
  // 'B', 0x42, lands lowest; the four NULs leave the upper half zero.
  EXPECT_EQ(load_le64_bytewise("BUY \0\0\0\0"), 0x20595542u);
}

TEST(LeWordTest, StoreBe64PutsTheHighestByteFirstOnEveryMachine) {
  const uint64_t word = 0x0102030405060788;
  // The word fills indexes 1 to 8; 0 and 9 would show a stray write.
  char stored[10] = "#########";
  store_be64(stored + 1, word);
  EXPECT_EQ(std::string_view(stored, 9), std::string_view("#\x01\x02\x03\x04\x05\x06\x07\x88", 9));
  EXPECT_EQ(stored[9], '\0');  // nothing past the word
  char bytewise[10] = "#########";
  store_be64_bytewise(bytewise + 1, word);
  EXPECT_EQ(std::string_view(bytewise, 10), std::string_view(stored, 10));
}

}  // namespace
