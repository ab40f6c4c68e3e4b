#include "order_table.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <type_traits>
#include <utility>

// What lets a chunk's bare storage hold Orders that no constructor made.
static_assert(std::is_aggregate_v<Order> && std::is_trivially_destructible_v<Order>);

uint32_t OrderTable::no_index_cells_[2] = {kEmpty, kEmpty};
uint32_t OrderTable::no_ring_[1] = {kEmpty};

OrderTable::OrderTable(uint64_t seed) : OrderTable(seed, Shape{}) {}

OrderTable::OrderTable(uint64_t seed, Shape shape)
    : chunk_bits_(shape.chunk_bits),
      chunk_mask_((uint32_t{1} << shape.chunk_bits) - 1),
      first_index_bits_(shape.index_bits),
      ring_bits_(shape.ring_bits),
      max_ring_bits_(shape.max_ring_bits),
      index_hash_(seed) {
  assert(shape.chunk_bits >= 0 && shape.chunk_bits < 31 && shape.index_bits >= 1 &&
         shape.index_bits < 32);
  assert(shape.ring_bits >= 0 && shape.ring_bits <= shape.max_ring_bits &&
         shape.max_ring_bits < 31);
}

void OrderTable::make_room(int32_t id) {
  // The ring grows on the slots carved, not on the orders filed, which the
  // table does not count: a slot is carved only when every other is filed,
  // so all but the one put() holds were filed at once, and the ring stays
  // within 8 cells an order at the peak.
  if (slots_carved_ > ring_grow_at_) [[unlikely]] {
    grow_ring();  // may throw
    if (ring_[static_cast<uint32_t>(id) & ring_mask_] == kEmpty) return;
  }
  uint32_t& ring_cell = ring_[static_cast<uint32_t>(id) & ring_mask_];
  const uint32_t number = ring_cell;
  const int32_t moved = slot(number).id;
  if (index_count_ >= index_grow_at_) [[unlikely]] {
    grow_index();  // may throw
  }
  if (!place(number, moved)) [[unlikely]] {
    rebuild(index_bits(), number);  // may throw
  }
  oldest_indexed_ = std::min(oldest_indexed_, moved);
  newest_indexed_ = std::max(newest_indexed_, moved);
  ring_cell = kEmpty;
}

size_t OrderTable::grow_at(int bits) const {
  return bits < max_ring_bits_ ? (size_t{1} << bits) / 4 : SIZE_MAX;
}

OrderTable::Storage::Storage(size_t bytes, bool huge)
    : start_(
          huge ? ::operator new (bytes, std::align_val_t{kHugePageBytes}) : ::operator new(bytes),
          Free{huge}),
      bytes_(bytes) {
  // Advice not taken leaves small pages, as for storage not made huge.
  if (huge) static_cast<void>(advise_huge_pages(start_.get(), bytes));
}

void OrderTable::Storage::Free::operator()(void* start) const {
  if (huge) {
    ::operator delete (start, std::align_val_t{kHugePageBytes});
  } else {
    ::operator delete(start);
  }
}

OrderTable::Storage OrderTable::new_cells(size_t cells) {
  const size_t bytes = cells * sizeof(uint32_t);
  return Storage(bytes, bytes >= kHugePageBytes);
}

OrderTable::Storage OrderTable::empty_ring(int bits) {
  const size_t cells = size_t{1} << bits;
  Storage ring = new_cells(cells);
  std::fill_n(static_cast<uint32_t*>(ring.get()), cells, kEmpty);
  return ring;
}

void OrderTable::grow_ring() {
  // As large as 8 cells an order filed at once allows, counting every
  // carved slot but the one put() holds: the table has held at least a
  // quarter as many orders as the old ring's cells, so at least twice.
  const size_t held = slots_carved_ - 1;
  int bits = ring_bits_ + 1;
  while (bits < max_ring_bits_ && (size_t{2} << bits) <= 8 * held) ++bits;
  const bool doubled = bits == ring_bits_ + 1;
  // A doubled ring is not filled, as every cell is written below; a larger
  // one is, and only its filed cells are written. The only step that may
  // throw. Two branches, not a conditional, whose result's owner clang's
  // analyzer loses, reporting a leak.
  Storage grown;
  if (doubled) {
    grown = new_cells(size_t{1} << bits);
  } else {
    grown = empty_ring(bits);
  }
  // Local copies: a store into `grown` might otherwise be taken to change
  // the old ring's bounds or the chunk list, reloaded on every cell.
  const uint32_t* const old = ring_;
  const uint32_t old_cells = ring_mask_ + 1;
  const uint32_t mask = static_cast<uint32_t>((size_t{1} << bits) - 1);
  Order* const* const chunks = chunks_.data();
  const int chunk_bits = chunk_bits_;
  const uint32_t chunk_mask = chunk_mask_;
  auto* const to = static_cast<uint32_t*>(grown.get());
  const auto id_of = [&](uint32_t number) {
    return static_cast<uint32_t>(chunks[number >> chunk_bits][number & chunk_mask].id);
  };
  if (doubled) {
    // An id's cell in the doubled ring is its old one or the one a ring's
    // length on, as the id's bit for the old length says: each old cell
    // fills its two, in one pass in order.
    uint32_t* const high = to + old_cells;
    for (uint32_t cell = 0; cell < old_cells; ++cell) {
      const uint32_t number = old[cell];
      uint32_t upper = kEmpty;
      uint32_t lower = kEmpty;
      if (number != kEmpty) ((id_of(number) & old_cells) != 0 ? upper : lower) = number;
      to[cell] = lower;
      high[cell] = upper;
    }
  } else {
    for (uint32_t cell = 0; cell < old_cells; ++cell) {
      if (const uint32_t number = old[cell]; number != kEmpty) to[id_of(number) & mask] = number;
    }
  }
  ring_storage_ = std::move(grown);
  ring_ = static_cast<uint32_t*>(ring_storage_.get());
  ring_mask_ = mask;
  ring_bits_ = bits;
  ring_grow_at_ = grow_at(bits);
}

OrderTable::~OrderTable() = default;

void OrderTable::grow_index() {
  if (index_cells_ == no_index_cells_) {
    index_hash_.reseed();  // the first tables
    rebuild(first_index_bits_, kEmpty);
  } else {
    rebuild(index_bits() + 1, kEmpty);
  }
  index_grow_at_ = (index_mask_ + 1) / 2;
}

void OrderTable::rebuild(int bits, uint32_t extra) {
  const size_t cells = size_t{1} << bits;
  // The old cells, held here until every entry has left them.
  Storage old_storage = new_cells(cells);  // the only step that may throw
  std::swap(old_storage, index_storage_);
  const uint32_t* const old = index_cells_;
  const uint32_t* const old_end = old + index_mask_ + 1;
  index_cells_ = static_cast<uint32_t*>(index_storage_.get());
  index_mask_ = cells - 1;
  index_shift_ = 32 - bits;
  for (;;) {
    std::fill_n(index_cells_, cells, kEmpty);
    index_count_ = 0;
    bool placed = extra == kEmpty || place(extra);
    for (const uint32_t* from = old; placed && from != old_end; ++from) {
      if (*from != kEmpty) placed = place(*from);
    }
    if (placed) break;
    index_hash_.reseed();
    ++index_reseeds_;
  }
}

namespace {

// Room in `list` for one more element, doubling its capacity when full so
// that a table of many chunks moves each entry a constant number of times
// on average. May throw std::bad_alloc, leaving `list` as it was.
template <typename T>
void room_for_one_more(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(std::max<size_t>(1, 2 * list.capacity()));
}

}  // namespace

void OrderTable::add_chunk() {
  const size_t slots = size_t{1} << chunk_bits_;
  const size_t bytes = slots * sizeof(Order);
  if (ring_storage_.get() == nullptr) {
    ring_storage_ = empty_ring(ring_bits_);
    ring_ = static_cast<uint32_t*>(ring_storage_.get());
    ring_mask_ = static_cast<uint32_t>((size_t{1} << ring_bits_) - 1);
    ring_grow_at_ = grow_at(ring_bits_);
  }
  // Reserved first, so that a failure leaves the table as it was.
  room_for_one_more(chunks_);
  if (static_cast<size_t>(block_end_ - block_rest_) < bytes) {
    // A block on huge pages holds a whole number of chunks and of huge
    // pages, so that none of its bytes lies beyond the last chunk.
    const bool huge = chunks_.size() * bytes >= kHugeSlotsFrom;
    room_for_one_more(blocks_);
    blocks_.emplace_back(huge ? std::lcm(bytes, kHugePageBytes) : bytes, huge);
    block_rest_ = static_cast<char*>(blocks_.back().get());
    block_end_ = block_rest_ + blocks_.back().bytes();
  }
  fresh_ = reinterpret_cast<Order*>(block_rest_);
  fresh_end_ = fresh_ + slots;
  block_rest_ += bytes;
  chunks_.push_back(fresh_);
}

void OrderTable::not_filed(const Order& order) {
  throw OrderNotFiled{order.id, order.price};
}

size_t OrderTable::size() const {
  size_t in_ring = 0;
  for (size_t cell = 0; cell <= ring_mask_; ++cell) in_ring += ring_[cell] != kEmpty;
  return in_ring + index_count_;
}

size_t OrderTable::bytes_held() const {
  size_t slots = 0;
  for (const Storage& block : blocks_) slots += block.bytes();
  return slots + chunks_.capacity() * sizeof(Order*) /* NOLINT(bugprone-sizeof-expression) */ +
         blocks_.capacity() * sizeof(blocks_[0]) + index_storage_.bytes() + ring_storage_.bytes();
}

std::string OrderTable::fault() const {
  const auto name = [](uint32_t number) { return "slot " + std::to_string(number); };
  std::vector<char> seen(slots_carved_, 0);  // 1 filed, 2 free or pending
  size_t filed = 0;
  // What every filed entry must be, in the ring or the index: a carved
  // slot, filed once, that carries its own number.
  const auto entry_fault = [&](uint32_t number, const std::string& where) -> std::string {
    if (number >= slots_carved_) return where + " holds an uncarved slot";
    if (seen[number] != 0) return name(number) + " is filed twice";
    seen[number] = 1;
    ++filed;
    const uint32_t carried = slot(number).slot;
    if (carried != number) return name(number) + " carries number " + std::to_string(carried);
    return "";
  };
  for (size_t cell = 0; cell <= ring_mask_; ++cell) {
    const uint32_t number = ring_[cell];
    if (number == kEmpty) continue;
    const std::string where = "ring cell " + std::to_string(cell);
    if (std::string fault = entry_fault(number, where); !fault.empty()) return fault;
    const Order& order = slot(number);
    if ((static_cast<uint32_t>(order.id) & ring_mask_) != cell) {
      return "order " + std::to_string(order.id) + " is in " + where + ", not its id's";
    }
  }
  const size_t in_ring = filed;
  for (size_t cell = 0; cell <= index_mask_; ++cell) {
    const uint32_t number = index_cells_[cell];
    if (number == kEmpty) continue;
    if (std::string fault = entry_fault(number, "cell " + std::to_string(cell)); !fault.empty()) {
      return fault;
    }
    const Order& order = slot(number);
    if (!may_be_indexed(order.id)) {
      return "order " + std::to_string(order.id) + " in " + name(number) +
             " lies outside the range of ids moved to the index";
    }
    if (((cell - home(order.id)) & index_mask_) > kMaxDisplacement) {
      return "order " + std::to_string(order.id) + " in " + name(number) + " sits " +
             std::to_string((cell - home(order.id)) & index_mask_) + " cells past its home";
    }
    if (find(order.id) != &order) {
      return "order " + std::to_string(order.id) + " in " + name(number) +
             " is not found by its id";
    }
  }
  if (filed != index_count_ + in_ring) {
    return "the index counts " + std::to_string(index_count_) + " orders but holds " +
           std::to_string(filed - in_ring);
  }
  size_t spare = 0;
  for (const Order* order = free_; order != nullptr; order = order->next) {
    if (order->slot >= slots_carved_ || &slot(order->slot) != order) {
      return "the free list holds a slot not carved here";
    }
    if (seen[order->slot] != 0) return name(order->slot) + " is free and also filed or free";
    seen[order->slot] = 2;
    ++spare;
  }
  if (pending_ != nullptr) {
    if (seen[pending_->slot] != 0) return name(pending_->slot) + " is held by put() and filed";
    ++spare;
  }
  if (filed + spare != slots_carved_) {
    return std::to_string(slots_carved_ - filed - spare) + " slots are neither filed nor free";
  }
  return "";
}
