#include "book/node_pool.h"

#include <new>

namespace {

constexpr bool is_small(size_t bytes, size_t alignment, size_t grain, size_t classes) {
  return bytes != 0 && bytes <= grain * classes && alignment <= grain;
}

}  // namespace

NodePool::~NodePool() {
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    ::operator delete (chunks_, std::align_val_t{kGrain});
    chunks_ = next;
  }
}

void* NodePool::do_allocate(size_t bytes, size_t alignment) {
  if (!is_small(bytes, alignment, kGrain, kClasses)) {
    return ::operator new (bytes, std::align_val_t{alignment});
  }
  const size_t index = (bytes - 1) / kGrain;
  if (FreeNode* node = free_[index]) {
    free_[index] = node->next;
    return node;
  }
  const size_t size = (index + 1) * kGrain;
  if (static_cast<size_t>(end_ - next_) < size) return carve_from_new_chunk(size);
  void* p = next_;
  next_ += size;
  return p;
}

void* NodePool::carve_from_new_chunk(size_t size) {
  // The rest of the old chunk is abandoned: it is smaller than one node.
  auto* raw = static_cast<char*>(::operator new (chunk_size_, std::align_val_t{kGrain}));
  auto* chunk = reinterpret_cast<Chunk*>(raw);
  chunk->next = chunks_;
  chunks_ = chunk;
  next_ = raw + kGrain + size;  // the chunk header takes the first grain
  end_ = raw + chunk_size_;
  if (chunk_size_ < kLargestChunk) chunk_size_ *= 2;
  return raw + kGrain;
}

void NodePool::do_deallocate(void* p, size_t bytes, size_t alignment) {
  if (!is_small(bytes, alignment, kGrain, kClasses)) {
    ::operator delete (p, std::align_val_t{alignment});
    return;
  }
  const size_t index = (bytes - 1) / kGrain;
  auto* node = static_cast<FreeNode*>(p);
  node->next = free_[index];
  free_[index] = node;
}

bool NodePool::do_is_equal(const std::pmr::memory_resource& other) const noexcept {
  return this == &other;
}
