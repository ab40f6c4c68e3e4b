#include "bytes/digit_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

// Every form of the mask: the portable one, and SSE2's where the target
// has it.
struct MaskForm {
  const char* name;
  uint32_t (*mask)(const char*);
};
constexpr MaskForm kMaskForms[] = {
    {"bytewise", non_digit_mask_bytewise},
#ifdef MATCHER_SSE2_DIGIT_MASK
    {"sse2", non_digit_mask_sse2},
#endif
    {"chosen", non_digit_mask},
};

uint32_t expected_mask(const std::string& bytes) {
  uint32_t mask = uint32_t{1} << 16;
  for (size_t i = 0; i < 16; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (!(c >= '0' && c <= '9')) mask |= uint32_t{1} << i;
  }
  return mask;
}

TEST(DigitMaskTest, EveryByteAtEveryPosition) {
  // Each of the 256 bytes in each of the sixteen places among digits: the
  // bytes next to '0' and '9' ('/' and ':'), the high ones whose sign a
  // signed compare sees, and NUL.
  const std::string digits = "9081726354453627";
  for (size_t at = 0; at < 16; ++at) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string bytes = digits;
      bytes[at] = static_cast<char>(byte);
      const uint32_t expected = expected_mask(bytes);
      for (const MaskForm form : kMaskForms) {
        EXPECT_EQ(form.mask(bytes.data()), expected)
            << form.name << ", byte " << byte << " at " << at;
      }
    }
  }
}

TEST(DigitMaskTest, ManyFlagsInOneMask) {
  // Every bit, not only the lowest, is exact: runs of bytes that are no
  // digits beside digits, as a message's fields and their white space are.
  std::mt19937 random(7);
  const std::string alphabet = "0123456789 \n/:\x80\xff-+x";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(16, ' ');
    for (char& c : bytes) c = alphabet[random() % alphabet.size()];
    const uint32_t expected = expected_mask(bytes);
    for (const MaskForm form : kMaskForms) {
      EXPECT_EQ(form.mask(bytes.data()), expected) << form.name << " on \"" << bytes << '"';
    }
  }
}

}  // namespace
