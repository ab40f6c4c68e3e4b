// Diagnostic lines: built in a fixed buffer, cut rather than overrun.
#include "diagnostic/diagnostic.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "memory_sink.h"

namespace {

TEST(DiagnosticTest, BuildsOneLine) {
  MemorySink err;
  Diagnostic line;
  line.add("message ").add_number(2147483648).add(": ").add_quoted(Token{"a\x1b", 2});
  line.add("; ").add_error(ENOSPC).put(err);
  EXPECT_EQ(err.text, "matcher: message 2147483648: \"a\\x1b\"; No space left on device\n");
}

TEST(DiagnosticTest, TextPastTheBufferIsCut) {
  MemorySink err;
  Diagnostic line;
  const std::string long_text(5000, 'y');
  line.add(long_text).add_quoted(Token{long_text, long_text.size()}).add_number(-1).put(err);
  // A line holds 1024 bytes before its newline; the rest is cut.
  ASSERT_EQ(err.text.size(), 1025u);
  EXPECT_EQ(err.text, "matcher: " + std::string(1015, 'y') + "\n");
  EXPECT_EQ(err.text.back(), '\n');
  EXPECT_EQ(err.text.find('\n'), err.text.size() - 1);
}

}  // namespace
