// MemorySink: a line sink that keeps every line in memory, for tests.
// It can be told to fail from a given line on, as a full disk would.
#ifndef MATCHER_TESTS_MEMORY_SINK_H_
#define MATCHER_TESTS_MEMORY_SINK_H_

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "io/line_sink.h"

class MemorySink final : public LineSink {
 public:
  explicit MemorySink(size_t fail_from = static_cast<size_t>(-1)) : fail_from_(fail_from) {}

  void put(std::string_view line) override {
    if (failed()) return;
    if (lines.size() >= fail_from_) {
      fail(ENOSPC);
      return;
    }
    lines.emplace_back(line);
    text.append(line);
  }

  std::vector<std::string> lines;
  std::string text;

 private:
  size_t fail_from_;
};

#endif  // MATCHER_TESTS_MEMORY_SINK_H_
