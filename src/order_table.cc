#include "order_table.h"

#include <algorithm>

void OrderTable::add_chunk(size_t chunk) {
  assert(chunk >= chunks_.size());
  if (!chunks_.empty() && chunks_.back().slots) past_.push_back(chunks_.size() - 1);
  auto slots = std::make_unique_for_overwrite<Order[]>(static_cast<size_t>(chunk_slots_));
  std::fill_n(slots.get(), chunk_slots_, kUnwritten);
  chunks_.resize(chunk + 1);
  chunks_[chunk].slots = std::move(slots);
  ++held_;
  free_finished_chunks();
}

void OrderTable::free_finished_chunks() {
  for (size_t looks = 0; looks < kLooksPerChunk && !past_.empty(); ++looks) {
    if (next_look_ >= past_.size()) next_look_ = 0;
    const size_t chunk = past_[next_look_];
    if (still_needed(chunk)) {
      ++next_look_;
      continue;
    }
    chunks_[chunk].slots.reset();
    --held_;
    past_[next_look_] = past_.back();
    past_.pop_back();
  }
}

bool OrderTable::still_needed(size_t chunk) {
  Chunk& c = chunks_[chunk];
  const int32_t first = static_cast<int32_t>(chunk) << chunk_bits_;
  for (; c.scan < chunk_slots_; ++c.scan) {
    const Order& slot = c.slots[static_cast<size_t>(c.scan)];
    if (slot.id == first + c.scan && slot.quantity > 0) return true;
  }
  return false;
}

Order* OrderTable::find(int32_t index) {
  if (index < 0) return nullptr;
  const size_t chunk = static_cast<size_t>(index >> chunk_bits_);
  if (chunk >= chunks_.size() || !chunks_[chunk].slots) return nullptr;
  Order& s = chunks_[chunk].slots[index & (chunk_slots_ - 1)];
  return s.id == index ? &s : nullptr;
}
