#include "order_table.h"

void OrderTable::add_chunks_for(int32_t index) {
  while (chunks_.size() <= static_cast<size_t>(index >> kChunkBits)) {
    chunks_.push_back(std::make_unique_for_overwrite<Order[]>(kChunkSlots));
  }
}

Order* OrderTable::find(int32_t index) {
  if (index < 0 || index >= size_) return nullptr;
  Order& s = slot(index);
  return s.id == index ? &s : nullptr;
}
