#include "book/node_pool.h"

#include <algorithm>

#include "io/huge_pages.h"

NodePool::~NodePool() {
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    ::operator delete (chunks_, std::align_val_t{chunks_->alignment});
    chunks_ = next;
  }
}

void* NodePool::carve_from_new_chunk(size_t size) {
  // The rest of the old chunk, too small for this node, is abandoned.
  const size_t bytes = std::min(held_ + kFirstChunk, kLargestChunk);
  // From kHugeFrom on, every chunk is of the largest size.
  static_assert(kHugeFrom + kFirstChunk >= kLargestChunk);
  const bool huge = held_ >= kHugeFrom;
  const size_t alignment = huge ? kLargestChunk : kLine;
  auto* raw = static_cast<char*>(::operator new (bytes, std::align_val_t{alignment}));
  // Advice not taken leaves a chunk of small pages, as below kHugeFrom.
  if (huge) static_cast<void>(advise_huge_pages(raw, bytes));
  auto* chunk = reinterpret_cast<Chunk*>(raw);
  chunk->next = chunks_;
  chunk->alignment = alignment;
  chunks_ = chunk;
  held_ += bytes;
  // The chunk header takes the first grain, or the first line for a node
  // that starts on one.
  char* node = raw + (size % kLine == 0 ? kLine : kGrain);
  next_ = node + size;
  end_ = raw + bytes;
  return node;
}
