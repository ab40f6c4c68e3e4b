// NodePool: the memory resource under the book's maps.
//
// The book allocates and frees map nodes of a few fixed sizes at a high rate.
// NodePool hands them out from large chunks and keeps freed nodes on one free
// list per 16-byte size class, so that an allocation is a pointer pop and no
// call reaches malloc on the steady path. Freed nodes are reused, never
// returned to the system; chunks are released when the pool is destroyed.
// Requests above the largest class go straight to operator new.
//
// Not thread-safe; the pool must outlive every map that uses it. Memory that
// cannot be obtained is reported by std::bad_alloc, as by operator new.
#ifndef MATCHER_BOOK_NODE_POOL_H_
#define MATCHER_BOOK_NODE_POOL_H_

#include <cstddef>
#include <memory_resource>

class NodePool final : public std::pmr::memory_resource {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() override;

 private:
  static constexpr size_t kGrain = 16;
  static constexpr size_t kClasses = 16;  // nodes up to 256 bytes
  static constexpr size_t kFirstChunk = size_t{16} << 10;
  static constexpr size_t kLargestChunk = size_t{2} << 20;

  struct FreeNode {
    FreeNode* next;
  };
  struct Chunk {
    Chunk* next;
  };

  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void* p, size_t bytes, size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override;

  void* carve_from_new_chunk(size_t size);

  FreeNode* free_[kClasses] = {};
  char* next_ = nullptr;  // unused rest of the newest chunk
  char* end_ = nullptr;
  Chunk* chunks_ = nullptr;  // every chunk, newest first, for the destructor
  size_t chunk_size_ = kFirstChunk;
};

#endif  // MATCHER_BOOK_NODE_POOL_H_
