// SpreadHistogram: counts of spreads in ticks, from which percentiles are
// read, in memory fixed whatever the run's length.
//
// A spread is best ask minus best bid of a QUOTE with both sides present:
// at least 1, and below 2^32 since both are 32-bit prices. Spreads below
// kExactLimit (1024 ticks) have a count each, and a percentile among them is
// exact. Above, each power of two is cut into 512 buckets of equal width, so
// that a bucket spans less than 1/512 of its values: such a percentile is
// given as its bucket's lowest spread, less than 0.2% below the true one.
// That is 12,288 counts, 96 KiB, whatever the report.
//
// clear() costs only the counts touched since the last one, so that a
// histogram per interval of a run stays cheap with many short intervals.
#ifndef MATCHER_TOOLS_SUMMARY_SPREAD_HISTOGRAM_H_
#define MATCHER_TOOLS_SUMMARY_SPREAD_HISTOGRAM_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

class SpreadHistogram {
 public:
  static constexpr uint64_t kExactLimit = 1024;
  static constexpr int kBucketBits = 9;  // 512 buckets per power of two above it
  // The powers of two from 2^10 to 2^31, 22 of them, above the exact range.
  static constexpr size_t kCounts = kExactLimit + 22 * (size_t{1} << kBucketBits);

  // spread is from 1 to 2^32 - 1.
  void add(uint64_t spread) {
    const size_t i = index_of(spread);
    ++counts_[i];
    ++total_;
    if (i < low_) low_ = i;
    if (i >= high_) high_ = i + 1;
  }

  uint64_t total() const { return total_; }

  // The nearest-rank percentile: the least spread s such that at least
  // percent% of the spreads counted are s or less (rank ceil(percent *
  // total / 100), at least 1). total() is above 0; percent is from 1 to
  // 100.
  uint64_t percentile(unsigned percent) const;

  void clear();

  // Where a spread is counted, and the lowest spread counted there.
  static size_t index_of(uint64_t spread) {
    if (spread < kExactLimit) return static_cast<size_t>(spread);
    // The spread's highest ten bits pick its bucket among its power's.
    const auto shift = static_cast<uint64_t>(std::bit_width(spread)) - (kBucketBits + 1);
    return static_cast<size_t>(kExactLimit + (shift - 1) * (uint64_t{1} << kBucketBits) +
                               ((spread >> shift) - (uint64_t{1} << kBucketBits)));
  }
  static uint64_t lowest_at(size_t index);

 private:
  std::array<uint64_t, kCounts> counts_{};
  uint64_t total_ = 0;
  // Every count outside [low_, high_) is 0.
  size_t low_ = kCounts;
  size_t high_ = 0;
};

#endif  // MATCHER_TOOLS_SUMMARY_SPREAD_HISTOGRAM_H_
