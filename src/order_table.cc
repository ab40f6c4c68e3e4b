#include "order_table.h"

#include <algorithm>

void OrderTable::add_chunks_for(int32_t index) {
  while (chunks_.size() <= static_cast<size_t>(index >> kChunkBits)) {
    auto chunk = std::make_unique_for_overwrite<Order[]>(kChunkSlots);
    std::fill_n(chunk.get(), kChunkSlots, kUnwritten);
    chunks_.push_back(std::move(chunk));
  }
}

Order* OrderTable::find(int32_t index) {
  if (index < 0 || static_cast<size_t>(index >> kChunkBits) >= chunks_.size()) return nullptr;
  Order& s = slot(index);
  return s.id == index ? &s : nullptr;
}
