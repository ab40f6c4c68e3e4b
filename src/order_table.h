// OrderTable: the slots of the orders that rest, and an index from an
// order's id to its slot, both as large as the book was at its largest.
//
// Only resting orders are filed. An order that does not rest (filled on
// arrival, or of a quantity that is not positive) is written into a slot
// that the next order takes again, and leaves no entry; a resting order's
// entry and slot go when the book finishes it. So a lookup of any id that
// does not name a resting order, whatever it names, finds nothing.
//
// Slots live in chunks that are never moved or freed before the table is,
// so a pointer to a slot stays good for as long as the book needs it, and a
// finished slot goes onto a free list for a later order.
//
// Huge pages (io/huge_pages.h): a large book's cancels read a ring cell, an
// index cell and a slot at random over all three, and a huge page takes one
// TLB entry for 512 small ones. The ring and the index ask for them from
// kHugePageBytes on: every cell is written as the array is made, so a huge
// page makes no byte resident that small ones would not. Once the slots'
// chunks add up to kHugeSlotsFrom, each new chunk is carved from a block
// that lies on a huge page and asks for them; chunks are carved in order
// and slots within a chunk, so the touched slots are a prefix of the block,
// and only the huge page they end in holds untouched bytes, resident all the
// same: less than kHugePageBytes, an eighth of the slots already held.
//
// A filed order is found in exactly one of two places. Most orders rest
// briefly and most cancels name recent ones, so an order is first filed in
// a ring of 4-byte slot numbers at its id modulo the ring's size, which
// needs no hashing or probing. When a later id claims the cell of an order
// still resting, the ring grows if the table has held at least a quarter as
// many orders at once as the ring has cells (a large book outlives a small
// ring, and every move costs more than its cell), to as many cells as 8 an
// order so held allows, up to a limit; otherwise the older order moves to
// the index: an open-addressing hash table of slot numbers with linear
// probing; an entry is removed by shifting the entries after it back, so no
// tombstone lingers, and the table doubles when half full.
//
// No input can make a lookup slow. The index's hash is keyed by a seed that
// the run draws at its start (index_hash.h), so an input cannot choose
// which ids share a run of cells; and no entry sits more than
// kMaxDisplacement cells past its home, so a lookup, found or not, reads at
// most kMaxDisplacement + 1 cells whatever the seed. An insertion that
// would sit farther rebuilds the index under fresh tables, which a keyed
// hash makes so rare that it costs nothing on average. Removal by shifting
// back only ever moves an entry nearer its home. Only orders older than a
// ring's length move to the index, and the table keeps the range of ids it
// has ever filed there, so a lookup that misses the ring probes the index
// only for an id within that range.
//
// The seed changes where entries sit, never what a lookup finds: the
// report is the same for every seed.
//
// The table counts the orders it has held at once by the slots it has
// carved, but for the one put() holds: a slot is carved only when every
// other is filed. It keeps no count of the orders filed in the ring.
//
// Memory: a chunk of slots per 1024 orders resting at once at the peak, and
// once on huge pages less than a huge page more; a ring of 64 KiB or of at
// most 32 bytes per order resting at once at the peak, and an index of 8 to
// 16 bytes per order that has outlived its ring cell; never the number of
// messages read. A ring or index replaced is freed as its copy is made.
//
// Ownership: the table owns every slot; the book refers to resting ones and
// links them into its levels' queues through `prev` and `next`. The table
// is the book's SlotOwner (book/slot_owner.h): the book tells it which
// orders start and stop resting, and the table files what it is told.
#ifndef MATCHER_ORDER_TABLE_H_
#define MATCHER_ORDER_TABLE_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "book/order.h"
#include "index_hash.h"
#include "io/huge_pages.h"

// What release() throws for an order that the table does not file: the
// book must not go on referring to a slot that a later order may take, so
// the run stops. Names the order by its id and price.
struct OrderNotFiled {
  int32_t id;
  int32_t price;
};

class OrderTable {
  // The tests' hands inside the table, which break its bookkeeping for
  // fault() to find; defined in the tests alone.
  friend struct OrderTableTestPeer;

 public:
  // 1024 slots, 48 KiB: small enough for the C library to carve from memory
  // it holds already rather than map on its own, so that the first order
  // seldom needs more from the system.
  static constexpr int kDefaultChunkBits = 10;
  static constexpr int kDefaultIndexBits = 13;  // the index's first 8192 cells
  static constexpr int kDefaultRingBits = 14;   // 16384 cells, 64 KiB, at first
  static constexpr int kMaxRingBits = 28;       // 1 GiB, for 2^26 orders at once

  // Chunks carved once the slots' chunks add up to this come from blocks on
  // huge pages (see above).
  static constexpr size_t kHugeSlotsFrom = 8 * kHugePageBytes;

  // No entry of the index sits farther than this past its home cell. A
  // keyed hash at most half full leaves no run near this long in practice,
  // so a rebuild is very rare, and a lookup that misses stays short even
  // for an input made to fill one run.
  static constexpr size_t kMaxDisplacement = 127;

  // The sizes a table starts from and grows to, each a power of two given
  // by its bits: slots per chunk, the index's first cells, and the ring's
  // first and largest cells. The defaults are the program's.
  struct Shape {
    int chunk_bits = kDefaultChunkBits;
    int index_bits = kDefaultIndexBits;
    int ring_bits = kDefaultRingBits;
    int max_ring_bits = kMaxRingBits;

    // For tests: chunks of 2^chunk_bits slots and a first index of
    // 2^index_bits cells, which short runs outgrow, with a ring of twice
    // the index's first cells that grows at most twice, so that an audited
    // run carves chunks, grows the ring, moves orders from it to the index
    // and grows the index.
    static constexpr Shape small(int chunk_bits, int index_bits) {
      return Shape{chunk_bits, index_bits, index_bits + 1, index_bits + 3};
    }
  };

  // `seed` keys the index's hash: the program draws one at random for each
  // run; tests fix it. The first has the program's shape. Allocates
  // nothing.
  explicit OrderTable(uint64_t seed);
  OrderTable(uint64_t seed, Shape shape);
  OrderTable(const OrderTable&) = delete;
  OrderTable& operator=(const OrderTable&) = delete;
  ~OrderTable();

  // A slot holding `id`, `quantity` and `price`, not yet filed: the same
  // slot until keep() files it, so an order that does not rest leaves its
  // slot to the next. May throw std::bad_alloc; once it has returned, keep()
  // cannot.
  [[gnu::always_inline]] Order& put(int32_t id, int32_t quantity, int32_t price) {
    // keep() took the next slot already when a slot was free then, and an
    // order that did not rest leaves its own, so this is rare.
    if (pending_ == nullptr) [[unlikely]] {
      if (free_ != nullptr) {
        pending_ = free_;
        free_ = free_->next;
      } else {
        pending_ = take_slot();
      }
    }
    // The ring holds a slot once a slot has been taken, so this cell is a
    // real one. Room is made for `id` now, while put() may still throw, so
    // that keep() only has to write the cell.
    if (ring_[static_cast<uint32_t>(id) & ring_mask_] != kEmpty) [[unlikely]] {
      make_room(id);
    }
    Order& order = *pending_;
    order.id = id;
    order.quantity = quantity;
    order.price = price;
    return order;
  }

  // Files `order`, the slot put() returned last, under its id, which no
  // filed order has: the book has rested it (slot_owner.h).
  void keep(Order& order) {
    assert(&order == pending_);
    uint32_t& cell = ring_[static_cast<uint32_t>(order.id) & ring_mask_];
    assert(cell == kEmpty);
    cell = order.slot;
    // The next put() needs a slot whether or not its order rests: a free
    // one is taken now, so that put() seldom finds that it holds none. The
    // free list runs through slots that orders left anywhere, so the one
    // after it, whose link the next keep() reads and whose fields the put()
    // after writes, is fetched now.
    pending_ = free_;
    if (free_ != nullptr) {
      free_ = free_->next;
      __builtin_prefetch(free_);
    }
  }

  // The resting order whose id is `id`, or nullptr.
  Order* find(int32_t id) const {
    if (const uint32_t number = ring_[static_cast<uint32_t>(id) & ring_mask_]; number != kEmpty) {
      Order& order = slot(number);
      if (order.id == id) return &order;
    }
    return find_in_index(id, [] {});
  }

  // A hint for a find(id) soon: fetches the ring cell of `id` and, for an
  // id in the range moved to the index, its home cell there. The slot, a
  // load behind the cell, is left to the find. Changes nothing. Always
  // inlined: GCC drops a call to a function whose one effect is a hint.
  [[gnu::always_inline]] void prefetch(int32_t id) const {
    __builtin_prefetch(&ring_[static_cast<uint32_t>(id) & ring_mask_]);
    if (may_be_indexed(id)) __builtin_prefetch(&index_cells_[home(id)]);
  }

  // The step after prefetch(id), a message later, once its cells are in
  // the cache: fetches the slots that the ring cell and the index's home
  // cell of `id` name, which a find(id) compares. Changes nothing.
  [[gnu::always_inline]] void prefetch_slots(int32_t id) const {
    if (const uint32_t number = ring_[static_cast<uint32_t>(id) & ring_mask_]; number != kEmpty) {
      prefetch_slot(number);
    }
    if (may_be_indexed(id)) {
      if (const uint32_t number = index_cells_[home(id)]; number != kEmpty) prefetch_slot(number);
    }
  }

  // Removes `order`, which the book no longer rests, and frees its slot.
  // Throws OrderNotFiled, leaving the table as it was, for an order that is
  // not filed here: one whose slot number is neither in its id's ring cell
  // nor in the index under its id. That the order is the slot carrying its
  // number is the audit's to check (order_table_check.h), not each call's,
  // so that release() is a few instructions inlined (doc/performance.md).
  [[gnu::always_inline]] void release(Order& order) {
    uint32_t& ring_cell = ring_[static_cast<uint32_t>(order.id) & ring_mask_];
    if (ring_cell == order.slot) [[likely]] {
      ring_cell = kEmpty;
    } else {
      release_from_index(order);
    }
    order.next = free_;
    free_ = &order;
  }

  // How many orders are filed, counted along the ring: for tests and audits.
  size_t size() const;
  // Slots ever carved, and the bytes of slots, ring, index and chunk list, for
  // tests and measurements.
  size_t slots_held() const { return slots_carved_; }
  // The ring's cells (0 before the first slot is taken) and the orders
  // filed in the index, for tests.
  size_t ring_cells() const { return ring_storage_.get() == nullptr ? 0 : size_t{ring_mask_} + 1; }
  size_t indexed() const { return index_count_; }
  // For tests: the index cells a lookup of `id` that misses the ring reads,
  // the home cell the index's hash gives `id` now, and how often the index
  // has been rebuilt under fresh tables because a run grew too long.
  size_t probes(int32_t id) const {
    size_t cells = 0;
    find_in_index(id, [&] { ++cells; });
    return cells;
  }
  size_t index_home(int32_t id) const { return home(id); }
  size_t reseeds() const { return index_reseeds_; }
  size_t bytes_held() const;

  // Calls `f(order)` for every filed order, in no order, for audits.
  template <typename F>
  void for_each(F f) const {
    for (size_t cell = 0; cell <= ring_mask_; ++cell) {
      if (ring_[cell] != kEmpty) f(static_cast<const Order&>(slot(ring_[cell])));
    }
    for (size_t cell = 0; cell <= index_mask_; ++cell) {
      if (index_cells_[cell] != kEmpty) f(static_cast<const Order&>(slot(index_cells_[cell])));
    }
  }

  // The first broken invariant of the table's own bookkeeping, described,
  // or "": every ring entry in its id's cell, every index entry reachable
  // from its home cell and no more than kMaxDisplacement past it, within
  // the range of ids moved there, one entry per id, the counts, and every
  // carved slot either filed, free or the one put() holds.
  // Walks everything; for tests.
  std::string fault() const;

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  // The index before its first growth: two empty cells, never written.
  static uint32_t no_index_cells_[2];
  // The ring before the first slot is taken: one empty cell, never written.
  static uint32_t no_ring_[1];

  // The index's lookup; `probe()` is called once per cell it reads.
  template <typename OnProbe>
  [[gnu::always_inline]] Order* find_in_index(int32_t id, OnProbe probe) const {
    // Most lookups that miss the ring name a recent order that has gone,
    // and no order so recent has ever been moved to the index.
    if (!may_be_indexed(id)) return nullptr;
    size_t cell = home(id);
    for (size_t displacement = 0; displacement <= kMaxDisplacement; ++displacement) {
      probe();
      const uint32_t number = index_cells_[cell];
      if (number == kEmpty) return nullptr;
      Order& order = slot(number);
      if (order.id == id) return &order;
      cell = (cell + 1) & index_mask_;
    }
    return nullptr;
  }

  void release_from_index(const Order& order) {
    size_t cell = home(order.id);
    for (size_t displacement = 0; index_cells_[cell] != order.slot;
         cell = (cell + 1) & index_mask_) {
      if (index_cells_[cell] == kEmpty || displacement++ == kMaxDisplacement) [[unlikely]] {
        not_filed(order);
      }
    }
    erase(cell);
  }

  // Whether `id` lies in the range of ids ever moved to the index.
  bool may_be_indexed(int32_t id) const { return id >= oldest_indexed_ && id <= newest_indexed_; }
  int index_bits() const { return 32 - index_shift_; }
  size_t home(int32_t id) const { return static_cast<size_t>(index_hash_(id) >> index_shift_); }
  Order& slot(uint32_t number) const {
    return chunks_[number >> chunk_bits_][number & chunk_mask_];
  }
  // A slot may straddle two lines: its id leads, its level ends it.
  [[gnu::always_inline]] void prefetch_slot(uint32_t number) const {
    const char* start = reinterpret_cast<const char*>(&slot(number));
    __builtin_prefetch(start);
    __builtin_prefetch(start + sizeof(Order) - 1);
  }

  Order* take_slot() {
    if (fresh_ == fresh_end_) [[unlikely]] {
      add_chunk();
    }
    // A slot is carved only when none is free, so slots carved are at most
    // the orders resting at once and the one put() holds: at most 2^31 for
    // a count of at most 2^31 - 1 messages. Their numbers fit 32 bits, with
    // kEmpty to spare.
    assert(slots_carved_ < (size_t{1} << 31));
    fresh_->slot = static_cast<uint32_t>(slots_carved_++);
    return fresh_++;
  }

  // Files slot `number` in the first free cell within kMaxDisplacement of
  // its home; false, with nothing written, when there is none.
  bool place(uint32_t number) { return place(number, slot(number).id); }
  // The same, for slot `number` holding `id`.
  bool place(uint32_t number, int32_t id) {
    size_t cell = home(id);
    for (size_t displacement = 0; index_cells_[cell] != kEmpty; cell = (cell + 1) & index_mask_) {
      if (++displacement > kMaxDisplacement) return false;
    }
    index_cells_[cell] = number;
    ++index_count_;
    return true;
  }

  // Empties `cell`, moving back each later entry of its run that may take
  // the freed cell, so that every entry stays reachable from its home and
  // none moves farther from it.
  void erase(size_t cell) {
    for (size_t next = (cell + 1) & index_mask_; index_cells_[next] != kEmpty;
         next = (next + 1) & index_mask_) {
      const size_t from_home = (next - home(slot(index_cells_[next]).id)) & index_mask_;
      if (from_home >= ((next - cell) & index_mask_)) {
        index_cells_[cell] = index_cells_[next];
        cell = next;
      }
    }
    index_cells_[cell] = kEmpty;
    --index_count_;
  }

  // Empties the ring cell of `id`, which holds an order: grows the ring or
  // moves that order to the index. May throw std::bad_alloc, leaving the
  // table as it was.
  [[gnu::noinline]] void make_room(int32_t id);
  // Bare storage that the table owns: a ring, an index, a chunk of slots or
  // a block that chunks are carved from. Storage made `huge` lies on a huge
  // page and has asked for huge pages.
  class Storage {
   public:
    Storage() = default;
    // May throw std::bad_alloc.
    Storage(size_t bytes, bool huge);
    void* get() const { return start_.get(); }
    size_t bytes() const { return bytes_; }
    bool huge() const { return start_.get_deleter().huge; }

   private:
    // Frees storage as it was made: on a huge page's alignment or not.
    struct Free {
      bool huge;  // false in a default Storage, whose deleter is value-initialised
      void operator()(void* start) const;
    };
    std::unique_ptr<void, Free> start_;
    size_t bytes_ = 0;
  };
  // Room for `cells` ring or index cells, not written: on huge pages from
  // kHugePageBytes on, as the caller writes every cell. May throw
  // std::bad_alloc.
  static Storage new_cells(size_t cells);
  // A ring of 2^bits empty cells. May throw std::bad_alloc.
  static Storage empty_ring(int bits);
  // Grows the ring to the most cells, a power of two, that 8 an order allows
  // and the limit, each order at its id's cell of the new ring. May throw
  // std::bad_alloc, leaving the table as it was.
  void grow_ring();
  // The count of slots carved, above which a ring of 2^bits cells grows:
  // never, once it is as large as it may grow.
  size_t grow_at(int bits) const;
  [[gnu::noinline]] void grow_index();
  // Files the index's entries, and slot `extra` unless it is kEmpty, in a
  // new index of 2^bits cells, under fresh tables until every entry sits
  // within kMaxDisplacement of its home. May throw std::bad_alloc, leaving
  // the table as it was.
  void rebuild(int bits, uint32_t extra);
  [[gnu::noinline]] void add_chunk();
  // Throws OrderNotFiled for `order`.
  [[noreturn, gnu::cold, gnu::noinline]] static void not_filed(const Order& order);

  int chunk_bits_;
  uint32_t chunk_mask_;
  int first_index_bits_;
  // Chunks are bare storage: an Order, an aggregate, begins its life there
  // with no constructor run (C++20's implicit object creation), and every
  // field is written before it is read: `slot` as the slot is carved, `id`,
  // `quantity` and `price` by put(), and the rest by the book as the order
  // rests, or `next` by release(). Each lies in one of `blocks_`, which own
  // them: a chunk of its own, or one of the chunks of a block on huge pages.
  std::vector<Order*> chunks_;
  Order* fresh_ = nullptr;  // the newest chunk's slots never handed out
  Order* fresh_end_ = nullptr;
  size_t slots_carved_ = 0;
  Order* free_ = nullptr;     // finished slots, linked through `next`
  Order* pending_ = nullptr;  // the slot put() wrote, until keep()
  int ring_bits_;
  int max_ring_bits_;
  uint32_t* ring_ = no_ring_;                // ring_storage_ once a slot has been taken
  uint32_t ring_mask_ = 0;                   // ring cells - 1
  size_t ring_grow_at_ = SIZE_MAX;           // the slots carved above which the ring grows
  uint32_t* index_cells_ = no_index_cells_;  // index_storage_ once it has grown
  size_t index_mask_ = 1;                    // cells - 1
  int index_shift_ = 31;                     // 32 - log2(cells)
  size_t index_count_ = 0;                   // orders filed in the index
  // Every id ever filed in the index lies in [oldest_indexed_,
  // newest_indexed_], a range empty before the first.
  int32_t oldest_indexed_ = INT32_MAX;
  int32_t newest_indexed_ = INT32_MIN;
  IndexHash index_hash_;
  size_t index_reseeds_ = 0;
  size_t index_grow_at_ = 0;  // the count at which the index doubles
  // What the table owns, kept clear of what its lookups read.
  std::vector<Storage> blocks_;
  char* block_rest_ = nullptr;  // the newest block's chunks not yet carved
  char* block_end_ = nullptr;
  Storage ring_storage_;
  Storage index_storage_;
};

#endif  // MATCHER_ORDER_TABLE_H_
