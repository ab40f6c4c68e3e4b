// NodePool: the memory under the book's sides: their levels and the leaves
// of their indexes.
//
// The book allocates and frees nodes of a few fixed sizes at a high rate.
// NodePool hands them out from large chunks and keeps freed nodes on one free
// list per 16-byte size class, so that an allocation is a pointer pop, inline
// in the caller, and no call reaches malloc on the steady path. Freed nodes
// are reused, never returned to the system; chunks are released when the
// pool is destroyed. Requests above the largest class go to operator new,
// aligned as a pool node of their size would be.
// A node whose size is a whole number of cache lines starts on a line, so
// that a search of it reads no more lines than it must; the bytes that the
// alignment skips become a free node of their own size.
// Once the pool's chunks add up to kHugeFrom, each new chunk of the largest
// size lies on its own size and is asked for huge pages (io/huge_pages.h):
// a side's nodes are read at random over the whole pool, and a huge page
// takes one TLB entry for 512 small ones. Such a chunk is resident whole
// from its first node on, so its untouched rest, at most one chunk, is at
// most an eighth of the memory the pool already holds.
//
// Not thread-safe; the pool must outlive every side that uses it. Memory that
// cannot be obtained is reported by std::bad_alloc, as by operator new.
#ifndef MATCHER_BOOK_NODE_POOL_H_
#define MATCHER_BOOK_NODE_POOL_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>

class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool();

  void* allocate(size_t bytes) {
    if (bytes > kGrain * kClasses) return ::operator new(bytes, large_alignment(bytes));
    const size_t index = class_of(bytes);
    if (FreeNode* node = free_[index]) {
      free_[index] = node->next;
      // The next allocation reads that node's link; freed nodes are often
      // long out of cache.
      __builtin_prefetch(node->next);
      return node;
    }
    const size_t size = (index + 1) * kGrain;
    const size_t skip = size % kLine == 0 ? line_gap(next_) : 0;
    if (static_cast<size_t>(end_ - next_) < skip + size) return carve_from_new_chunk(size);
    if (skip != 0) push_free(next_, skip);
    char* p = next_ + skip;
    next_ = p + size;
    return p;
  }

  void deallocate(void* p, size_t bytes) {
    if (bytes > kGrain * kClasses) {
      ::operator delete(p, large_alignment(bytes));
      return;
    }
    push_free(p, bytes);
  }

  // Nodes are aligned to this, and those of a size that is a multiple of
  // kLine to kLine.
  static constexpr size_t kGrain = 16;
  static constexpr size_t kLine = 64;
  // Chunks grow to kLargestChunk; from kHugeFrom held, they ask for huge
  // pages (see above).
  static constexpr size_t kLargestChunk = size_t{2} << 20;
  static constexpr size_t kHugeFrom = 8 * kLargestChunk;

 private:
  static constexpr size_t kClasses = 16;  // nodes up to 256 bytes
  static constexpr size_t kFirstChunk = size_t{16} << 10;

  struct FreeNode {
    FreeNode* next;
  };
  // A chunk's first grain; its alignment is the one it was allocated with.
  struct Chunk {
    Chunk* next;
    size_t alignment;
  };
  static_assert(sizeof(Chunk) <= kGrain, "the chunk header fits the first grain");

  // Files the node `p` of `bytes`, at most the largest class, for reuse.
  void push_free(void* p, size_t bytes) {
    assert(bytes <= kGrain * kClasses);
    const size_t index = class_of(bytes);
    auto* node = static_cast<FreeNode*>(p);
    node->next = free_[index];
    free_[index] = node;
  }
  // Nodes above the largest class come from operator new, aligned as the
  // pool's own nodes of their size would be.
  static std::align_val_t large_alignment(size_t bytes) {
    return std::align_val_t{bytes % kLine == 0 ? kLine : kGrain};
  }
  static size_t class_of(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }
  // The bytes from `p` to the next line boundary.
  static size_t line_gap(const char* p) {
    return (kLine - reinterpret_cast<uintptr_t>(p) % kLine) % kLine;
  }
  void* carve_from_new_chunk(size_t size);

  FreeNode* free_[kClasses] = {};
  char* next_ = nullptr;  // unused rest of the newest chunk
  char* end_ = nullptr;
  Chunk* chunks_ = nullptr;  // every chunk, newest first, for the destructor
  // The bytes of every chunk. Chunks double from kFirstChunk, so the next
  // is kFirstChunk more than all before it, up to kLargestChunk.
  size_t held_ = 0;
};

#endif  // MATCHER_BOOK_NODE_POOL_H_
