// A deliberately naive matcher for differential tests: the same program
// written with whole-input splitting, plain vectors and linear scans, and
// nothing shared with the real one.
#ifndef MATCHER_TESTS_NAIVE_MATCHER_H_
#define MATCHER_TESTS_NAIVE_MATCHER_H_

#include <cstdint>
#include <string>
#include <vector>

struct NaiveResult {
  std::string out;
  std::vector<int64_t> rejected;  // message numbers that got a diagnostic
  int status = 0;
};

// The report of `input`, or of its first `max_messages` messages; with
// `fills`, each TRADE line also names the incoming and the resting order by
// message number, as matcher --fills writes it.
NaiveResult naive_match(const std::string& input, int64_t max_messages = INT64_MAX,
                        bool fills = false);

// The message numbers that the real matcher's diagnostic lines name, to
// compare with NaiveResult::rejected.
std::vector<int64_t> rejected_numbers(const std::vector<std::string>& diagnostics);

#endif  // MATCHER_TESTS_NAIVE_MATCHER_H_
