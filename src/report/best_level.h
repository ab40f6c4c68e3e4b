// BestLevel: what one side of the book shows on a QUOTE line.
//
// It lives beside the report, not the book, so that the report can format it
// without knowing how the book is built.
#ifndef MATCHER_REPORT_BEST_LEVEL_H_
#define MATCHER_REPORT_BEST_LEVEL_H_

#include <cstdint>

struct BestLevel {
  bool present = false;  // false: the side is empty and total/price mean nothing
  // A level's total is 64-bit so that it never overflows: it sums at most
  // 2^31 orders of at most 2^31 - 1 each.
  int64_t total = 0;
  int32_t price = 0;

  bool operator==(const BestLevel&) const = default;
};

#endif  // MATCHER_REPORT_BEST_LEVEL_H_
