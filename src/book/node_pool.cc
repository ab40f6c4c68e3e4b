#include "book/node_pool.h"

NodePool::~NodePool() {
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    ::operator delete (chunks_, std::align_val_t{kGrain});
    chunks_ = next;
  }
}

void* NodePool::carve_from_new_chunk(size_t size) {
  // The rest of the old chunk, too small for this node, is abandoned.
  auto* raw = static_cast<char*>(::operator new (chunk_size_, std::align_val_t{kGrain}));
  auto* chunk = reinterpret_cast<Chunk*>(raw);
  chunk->next = chunks_;
  chunks_ = chunk;
  next_ = raw + kGrain + size;  // the chunk header takes the first grain
  end_ = raw + chunk_size_;
  if (chunk_size_ < kLargestChunk) chunk_size_ *= 2;
  return raw + kGrain;
}
