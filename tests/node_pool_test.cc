// The node pool under the book's maps: size classes, reuse of freed nodes,
// alignment, chunks on huge pages, and requests too large for a class; and
// the advice for huge pages itself, both twins.
#include "book/node_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <vector>

#include "io/huge_pages.h"

namespace {

TEST(NodePoolTest, FreedNodesAreReusedWithinTheirSizeClass) {
  const struct {
    size_t freed;
    size_t asked;
    bool same_node;
  } cases[] = {
      {48, 48, true},    // the same size
      {33, 48, true},    // one 16-byte class: 33 to 48 bytes
      {48, 33, true},    //
      {1, 16, true},     // the smallest class
      {48, 49, false},   // the next class up
      {64, 48, false},   // the class below
      {256, 256, true},  // the largest class
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.freed) + " then " + std::to_string(c.asked));
    NodePool pool;
    void* const node = pool.allocate(c.freed);
    pool.deallocate(node, c.freed);
    void* const again = pool.allocate(c.asked);
    EXPECT_EQ(again == node, c.same_node);
    pool.deallocate(again, c.asked);
  }
}

TEST(NodePoolTest, NodesAreAlignedAndDisjointAcrossChunks) {
  NodePool pool;
  // Enough nodes of mixed classes to fill several chunks.
  const size_t sizes[] = {16, 24, 48, 64, 200, 256};
  std::vector<std::pair<char*, size_t>> nodes;
  for (int i = 0; i < 40000; ++i) {
    const size_t size = sizes[static_cast<size_t>(i) % std::size(sizes)];
    auto* node = static_cast<char*>(pool.allocate(size));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(node) % NodePool::kGrain, 0u);
    // A node of whole lines starts on one, so that a search reads no more
    // lines than it must.
    if (size % NodePool::kLine == 0) {
      ASSERT_EQ(reinterpret_cast<uintptr_t>(node) % NodePool::kLine, 0u) << size;
    }
    std::memset(node, i & 0xff, size);
    nodes.emplace_back(node, size);
  }
  // Every node keeps what was written to it: no two overlap.
  for (size_t i = 0; i < nodes.size(); ++i) {
    const auto [node, size] = nodes[i];
    for (size_t b = 0; b < size; ++b) {
      ASSERT_EQ(static_cast<unsigned char>(node[b]), i & 0xff) << i;
    }
  }
  std::set<char*> distinct;
  for (const auto& node : nodes) distinct.insert(node.first);
  EXPECT_EQ(distinct.size(), nodes.size());
  for (const auto& [node, size] : nodes) pool.deallocate(node, size);
}

// The bytes skipped to start a node of whole lines on a line are not lost:
// they are the next node of their size. A level (32 bytes) and a leaf (192)
// in turn, as a book that opens levels at new prices takes them, skip 32
// bytes before each leaf.
TEST(NodePoolTest, BytesSkippedForALineAreHandedOutAgain) {
  for (const size_t before : {16, 32, 48}) {
    SCOPED_TRACE(before);
    NodePool pool;
    std::vector<std::pair<void*, size_t>> nodes;
    for (int round = 0; round < 200; ++round) {
      auto* small = static_cast<char*>(pool.allocate(before));
      auto* leaf = static_cast<char*>(pool.allocate(192));
      nodes.emplace_back(small, before);
      nodes.emplace_back(leaf, 192);
      const size_t gap = static_cast<size_t>(leaf - (small + before));
      if (leaf < small || gap == 0 || gap >= NodePool::kLine) continue;  // a new chunk, or none
      void* const again = pool.allocate(gap);
      EXPECT_EQ(again, small + before) << "round " << round << ", gap " << gap;
      nodes.emplace_back(again, gap);
    }
    for (const auto& [node, size] : nodes) pool.deallocate(node, size);
  }
}

TEST(NodePoolTest, RequestsAboveTheLargestClassGoToOperatorNew) {
  NodePool pool;
  void* const big = pool.allocate(257);
  std::memset(big, 1, 257);
  const auto big_address = reinterpret_cast<uintptr_t>(big);
  pool.deallocate(big, 257);
  // Not kept for the pool's classes: a node of the largest class is new.
  void* const node = pool.allocate(256);
  EXPECT_NE(reinterpret_cast<uintptr_t>(node), big_address);
  pool.deallocate(node, 256);
  // A size of whole lines starts on a line there too, as a leaf of a large
  // value type needs.
  for (const size_t lines : {5, 6, 9}) {
    void* const large = pool.allocate(lines * NodePool::kLine);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % NodePool::kLine, 0u) << lines;
    pool.deallocate(large, lines * NodePool::kLine);
  }
}

// Chunks that start once the pool holds kHugeFrom lie on their own size,
// as huge pages want, and their nodes are as disjoint as any. The nodes
// handed out so far never exceed what the pool holds, so a chunk that
// starts after they reach kHugeFrom is one of those.
TEST(NodePoolTest, ChunksPastTheHugePageThresholdLieOnTheirSize) {
  NodePool pool;
  constexpr size_t kSize = 256;
  const size_t count = (NodePool::kHugeFrom + 4 * NodePool::kLargestChunk) / kSize;
  std::vector<char*> nodes;
  nodes.reserve(count);
  int huge_chunks = 0;
  for (size_t i = 0; i < count; ++i) {
    auto* node = static_cast<char*>(pool.allocate(kSize));
    // A chunk's first node of whole lines follows the header's line.
    if (!nodes.empty() && node != nodes.back() + kSize && i * kSize >= NodePool::kHugeFrom) {
      ASSERT_EQ(reinterpret_cast<uintptr_t>(node - NodePool::kLine) % NodePool::kLargestChunk, 0u)
          << i;
      ++huge_chunks;
    }
    std::memset(node, static_cast<int>(i & 0xff), kSize);
    nodes.push_back(node);
  }
  EXPECT_GE(huge_chunks, 3);
  for (size_t i = 0; i < nodes.size(); ++i) {
    for (size_t b = 0; b < kSize; b += 64) {
      ASSERT_EQ(static_cast<unsigned char>(nodes[i][b]), i & 0xff) << i;
    }
  }
}

// The advice changes no byte, on a range of huge pages' size and alignment;
// where the kernel has transparent huge pages, the system's advice is taken
// there and refused off a page boundary, and the portable twin never asks.
TEST(HugePagesTest, AdviceKeepsTheBytesAndSaysWhetherItWasTaken) {
  constexpr size_t kBytes = NodePool::kLargestChunk;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const bool kernel_has_them = std::filesystem::exists("/sys/kernel/mm/transparent_hugepage");
#else
  const bool kernel_has_them = false;
#endif
  const struct {
    const char* name;
    bool (*advise)(void*, size_t);
    bool taken;
  } twins[] = {{"system", advise_huge_pages, kernel_has_them},
               {"portable", portable_advise_huge_pages, false}};
  for (const auto& twin : twins) {
    SCOPED_TRACE(twin.name);
    auto* range = static_cast<unsigned char*>(::operator new (kBytes, std::align_val_t{kBytes}));
    for (size_t i = 0; i < kBytes; i += 4096) range[i] = static_cast<unsigned char>(i / 4096 + 1);
    EXPECT_EQ(twin.advise(range, kBytes), twin.taken);
    EXPECT_FALSE(twin.advise(range + 1, kBytes - 4096));
    for (size_t i = 0; i < kBytes; i += 4096) {
      ASSERT_EQ(range[i], static_cast<unsigned char>(i / 4096 + 1)) << i;
    }
    ::operator delete (range, std::align_val_t{kBytes});
  }
}

}  // namespace
