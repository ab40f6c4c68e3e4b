// The answer to exhausted memory: a reserve set aside and a new-handler
// that gives it back and throws.
#include "out_of_memory.h"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(OutOfMemoryTest, TheHandlerIsInstalledAndThrowsAfterGivingBackTheReserve) {
  ASSERT_TRUE(prepare_for_out_of_memory());
  EXPECT_GE(out_of_memory_reserve_bytes(), size_t{16} << 10);
  const std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  EXPECT_THROW(handler(), std::bad_alloc);
  EXPECT_EQ(out_of_memory_reserve_bytes(), 0u);
  // A second shortage finds nothing to give back and still throws.
  EXPECT_THROW(handler(), std::bad_alloc);
  std::set_new_handler(nullptr);
}

}  // namespace
