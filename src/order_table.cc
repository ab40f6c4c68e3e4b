#include "order_table.h"

namespace {

// An unwritten slot's id never equals its index.
constexpr Order kUnwritten{-1, 0, 0};

}  // namespace

Order& OrderTable::put(int32_t index, const Order& order) {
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
