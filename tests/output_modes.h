// The ways the matcher binary writes its report, for end-to-end tests that
// must give the same bytes in each: a write per line (no option), and in
// blocks (--buffered and its short form).
#ifndef MATCHER_TESTS_OUTPUT_MODES_H_
#define MATCHER_TESTS_OUTPUT_MODES_H_

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

struct OutputMode {
  std::string name;  // a test name's suffix
  std::vector<std::string> args;
};

inline const OutputMode kOutputModes[] = {
    {"LineAtATime", {}},
    {"Buffered", {"--buffered"}},
    {"ShortB", {"-b"}},
};

inline std::string output_mode_name(const testing::TestParamInfo<OutputMode>& info) {
  return info.param.name;
}

// For gtest's messages, which would print the bytes of the struct.
inline void PrintTo(const OutputMode& mode, std::ostream* os) {
  *os << mode.name;
}

#endif  // MATCHER_TESTS_OUTPUT_MODES_H_
