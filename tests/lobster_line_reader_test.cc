// Lines cut from a source that gives its bytes in pieces of any size, by
// the reader that hands them over and by the one that is asked for each:
// the same lines whatever the pieces, lines longer than the buffer, the
// early end of a long line that is not ASCII, and a source that fails.
#include "line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using lobster::LinesOutcome;
using lobster::ReadResult;

struct Source {
  std::string bytes;
  size_t piece;  // the most one read gives
  size_t fail_at = std::string::npos;
  size_t at = 0;

  ReadResult operator()(char* to, size_t room) {
    if (at >= fail_at) return ReadResult{0, true};
    const size_t n = std::min({room, piece, bytes.size() - at});
    std::memcpy(to, bytes.data() + at, n);
    at += n;
    return ReadResult{n, false};
  }
};

struct Lines {
  LinesOutcome outcome;
  std::vector<std::string> lines;
};

Lines lines_of(Source source, size_t capacity, uint64_t stop_at = 0) {
  Lines result;
  const std::string source_bytes = source.bytes;
  size_t consumed = 0;
  result.outcome = lobster::read_lines(
      source,
      [&](uint64_t number, std::string_view line, std::string_view ahead) {
        EXPECT_EQ(number, result.lines.size() + 1);
        // What follows the line is what the source gave after it.
        const size_t after = std::min(consumed + line.size() + 1, source_bytes.size());
        EXPECT_EQ(ahead, source_bytes.substr(after, ahead.size()));
        consumed += line.size() + 1;
        result.lines.emplace_back(line);
        return number != stop_at && line.find('\xe9') == std::string_view::npos;
      },
      capacity);
  return result;
}

struct PulledLines {
  lobster::Pulled last;
  std::vector<std::string> lines;
};

// Lines asked for until the end, a failure, or a line with é.
PulledLines pulled_lines(Source source, size_t capacity) {
  PulledLines result;
  lobster::LinePuller puller(std::move(source), capacity);
  std::string_view line;
  while ((result.last = puller.next(line)) == lobster::Pulled::kLine) {
    result.lines.emplace_back(line);
    EXPECT_EQ(puller.number(), result.lines.size());
    if (line.find('\xe9') != std::string_view::npos) break;
  }
  return result;
}

TEST(LineReaderTest, TheSameLinesWhateverThePieces) {
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"\n\nab\r\n\n", {"", "", "ab\r", ""}},
      {std::string(100, 'x') + "\n" + std::string(37, 'y'),
       {std::string(100, 'x'), std::string(37, 'y')}},
      {std::string(1000, 'z') + "\nq\n", {std::string(1000, 'z'), "q"}},
  };
  for (const auto& c : cases) {
    for (const size_t piece : {1, 2, 3, 7, 16, 1000, 100000}) {
      for (const size_t capacity : {8, 16, 4096}) {
        const Lines got = lines_of(Source{c.bytes, piece}, capacity);
        EXPECT_EQ(got.outcome, LinesOutcome::kEnd);
        EXPECT_EQ(got.lines, c.lines) << piece << " " << capacity;
        const PulledLines pulled = pulled_lines(Source{c.bytes, piece}, capacity);
        EXPECT_EQ(pulled.last, lobster::Pulled::kEnd);
        EXPECT_EQ(pulled.lines, c.lines) << piece << " " << capacity;
      }
    }
  }
}

TEST(LineReaderTest, StopsWhereTheCallbackSays) {
  const Lines got = lines_of(Source{"a\nb\nc\n", 1}, 16, 2);
  EXPECT_EQ(got.outcome, LinesOutcome::kStopped);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"a", "b"}));
}

TEST(LineReaderTest, ALongLineThatIsNotAsciiEndsBeforeItsEnd) {
  // The buffer fills with 16 bytes of a line that holds é: it goes at once,
  // long before the rest of the source is read.
  Source source{"ok\n" + std::string(10, 'a') + "\xe9" + std::string(100000, 'b') + "\nnext\n", 4};
  const Lines got = lines_of(source, 16);
  EXPECT_EQ(got.outcome, LinesOutcome::kStopped);
  ASSERT_EQ(got.lines.size(), 2u);
  EXPECT_EQ(got.lines[1].substr(0, 11), std::string(10, 'a') + "\xe9");
  EXPECT_LT(got.lines[1].size(), 100u);
  const PulledLines pulled = pulled_lines(source, 16);
  ASSERT_EQ(pulled.lines.size(), 2u);
  EXPECT_EQ(pulled.lines[1].substr(0, 11), std::string(10, 'a') + "\xe9");
  EXPECT_LT(pulled.lines[1].size(), 100u);
  // Line 1's mark alone does not count.
  const Lines marked = lines_of(Source{"\xEF\xBB\xBF" + std::string(40, 'a') + "\n", 4}, 16);
  EXPECT_EQ(marked.outcome, LinesOutcome::kEnd);
  EXPECT_EQ(marked.lines, (std::vector<std::string>{"\xEF\xBB\xBF" + std::string(40, 'a')}));
  EXPECT_EQ(pulled_lines(Source{"\xEF\xBB\xBF" + std::string(40, 'a') + "\n", 4}, 16).lines,
            marked.lines);
}

TEST(LineReaderTest, AFailedReadEndsTheLines) {
  const Lines got = lines_of(Source{"a\nb\nc", 1, 3}, 16);
  EXPECT_EQ(got.outcome, LinesOutcome::kReadFailed);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"a"}));
  const PulledLines pulled = pulled_lines(Source{"a\nb\nc", 1, 3}, 16);
  EXPECT_EQ(pulled.last, lobster::Pulled::kReadFailed);
  EXPECT_EQ(pulled.lines, (std::vector<std::string>{"a"}));
}

}  // namespace
