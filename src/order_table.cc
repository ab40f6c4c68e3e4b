#include "order_table.h"

#include <algorithm>

void OrderTable::add_chunk(size_t chunk) {
  assert(chunk >= chunks_.size());
  if (!chunks_.empty() && chunks_.back().slots) past_.push_back(chunks_.size() - 1);
  auto slots = std::make_unique_for_overwrite<Order[]>(static_cast<size_t>(chunk_slots_));
  std::fill_n(slots.get(), chunk_slots_, kUnwritten);
  chunks_.resize(chunk + 1);
  chunks_[chunk].slots = std::move(slots);
  chunks_[chunk].size = chunk_slots_;
  tidy_due_ = true;
}

bool OrderTable::still_needed(size_t chunk) {
  Chunk& c = chunks_[chunk];
  const int32_t first = static_cast<int32_t>(chunk) << chunk_bits_;
  for (; c.scan < c.size; ++c.scan) {
    if (rests(c, first, c.scan)) return true;
  }
  return false;
}

void OrderTable::release(size_t chunk) {
  chunks_[chunk] = Chunk{};
  past_[next_look_] = past_.back();
  past_.pop_back();
}

Order* OrderTable::find(int32_t index) {
  if (index < 0) return nullptr;
  const size_t chunk = static_cast<size_t>(index >> chunk_bits_);
  if (chunk >= chunks_.size() || !chunks_[chunk].slots) return nullptr;
  Chunk& c = chunks_[chunk];
  if (c.compact) {
    Order* const end = c.slots.get() + c.size;
    Order* const found = std::lower_bound(
        c.slots.get(), end, index, [](const Order& slot, int32_t id) { return slot.id < id; });
    return found != end && found->id == index ? found : nullptr;
  }
  Order& s = c.slots[index & (chunk_slots_ - 1)];
  return s.id == index ? &s : nullptr;
}

size_t OrderTable::chunks_held() const {
  return static_cast<size_t>(std::count_if(chunks_.begin(), chunks_.end(),
                                           [](const Chunk& c) { return c.slots != nullptr; }));
}

size_t OrderTable::slots_held() const {
  size_t slots = 0;
  for (const Chunk& c : chunks_) slots += static_cast<size_t>(c.size);
  return slots;
}
