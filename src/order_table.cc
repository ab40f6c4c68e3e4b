#include "order_table.h"

Order& OrderTable::put_in_new_chunk(int32_t index, const Order& order) {
  while (size_ <= index) {
    if ((size_ & (kChunkSlots - 1)) == 0) {
      chunks_.push_back(std::make_unique_for_overwrite<Order[]>(kChunkSlots));
    }
    slot(size_++) = kUnwritten;
  }
  Order& s = slot(index);
  s = order;
  return s;
}

Order* OrderTable::find(int32_t index) {
  if (index < 0 || index >= size_) return nullptr;
  Order& s = slot(index);
  return s.id == index ? &s : nullptr;
}
