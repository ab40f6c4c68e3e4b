/*
 * Converts bucket indexes back to spreads, and scans the touched range [low_, high_) for
 * percentiles and resets.
 */
#include "spread_histogram.h"

#include <algorithm>

uint64_t SpreadHistogram::lowest_at(size_t index) {
  if (index < kExactLimit) return index;
  const size_t above = index - kExactLimit;
  // Index 1536 is 512 above the limit: shift 2, top 512, lowest spread 2048.
  const size_t shift = above / (size_t{1} << kBucketBits) + 1;
  const uint64_t top = (uint64_t{1} << kBucketBits) + above % (size_t{1} << kBucketBits);
  return top << shift;
}

uint64_t SpreadHistogram::percentile(unsigned percent) const {
  // Adding 99 rounds up: 50% of 5 gives rank 3.
  const uint64_t rank = std::max<uint64_t>(1, (percent * total_ + 99) / 100);
  uint64_t seen = 0;
  for (size_t i = low_; i < high_; ++i) {
    seen += counts_[i];
    if (seen >= rank) return lowest_at(i);
  }
  return lowest_at(high_ - 1);
}

void SpreadHistogram::clear() {
  if (low_ < high_) std::fill(counts_.begin() + low_, counts_.begin() + high_, 0);
  total_ = 0;
  low_ = kCounts;
  high_ = 0;
}
