// TreeNodes: the two kinds of node of a LevelTree, a leaf and an inner
// node, how they lie in memory, the search of one node, and the edits that
// move entries within a node or between two neighbours. Nothing here knows
// of parents, paths or fill bounds: which edit runs when is the tree's
// (level_tree.h), and where nodes come from and go is node_spares.h's.
//
// Layout: a node's keys lie in one array, and a leaf's values in a parallel
// one, so that a search reads keys only. A leaf of the default size is two
// cache lines: the count, the keys and the chain in the first, the values
// in the second, with no slack to shift into (see open_slot()). An
// inner node with `count` keys has count + 1 children; its keys open the
// node, so that they are 16-byte aligned, as its vector count reads them.
//
// Invariants, set up by clear() and kept by every edit here:
// - key slots past a node's count hold kPad, which no search counts; a
//   leaf's keys run one slot past its last, always kPad, which the shift
//   that closes a slot moves into the last;
// - every value slot of a leaf has been written since the leaf was cleared
//   (with Value{} then), so copying a free slot reads no indeterminate
//   value.
// The edits take keys in Compare order and keep them so; a caller that
// puts a key where it does not belong breaks the tree's order, not these.
#ifndef MATCHER_BOOK_TREE_NODE_H_
#define MATCHER_BOOK_TREE_NODE_H_

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "book/key_count.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

template <typename Value, typename Compare, int kLeaf, int kInner>
struct TreeNodes {
  static_assert(std::is_trivially_copyable_v<Value>, "values move between leaves by copies");
  static_assert(kLeaf >= 3 && kInner >= 3, "smaller nodes cannot keep their bounds");

  static constexpr int kLeafSlots = kLeaf;
  static constexpr int kInnerSlots = kInner;
  static constexpr int kMaxChildren = kInnerSlots + 1;
  // The last int32 in Compare order: less(kPad, key) holds for no key, so no
  // scan counts a padded slot.
  static constexpr int32_t kPad =
      Compare{}(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())
          ? std::numeric_limits<int32_t>::max()
          : std::numeric_limits<int32_t>::min();

  // For the vector shifts (open_slot()), each array has a word of the leaf
  // before it, the count and the chain, read and never changed by them; the
  // lead puts the keys on 16 bytes, as their loads want.
  struct alignas(64) Leaf {
    int32_t lead[3];
    int count;
    int32_t keys[kLeafSlots + 1];
    Leaf* next;  // the following leaf in Compare order; also the spare list
    Value values[kLeafSlots];

    Leaf* spare_next() const { return next; }
    void set_spare_next(Leaf* spare) { next = spare; }
  };
  struct alignas(64) Inner {
    int32_t keys[kInnerSlots];
    int count;  // keys; the node has count + 1 children
    void* children[kMaxChildren];

    // A spare inner node has no children, so its first slot links the list.
    Inner* spare_next() const { return static_cast<Inner*>(children[0]); }
    void set_spare_next(Inner* spare) { children[0] = spare; }
  };
  static_assert(offsetof(Inner, keys) == 0 && alignof(Inner) % 16 == 0,
                "the vector count loads an inner node's keys aligned");

  static bool less(int32_t a, int32_t b) { return Compare{}(a, b); }

  // A node as it leaves the spares: empty, every key slot padded and every
  // value slot written.
  // A leaf's slots are written one by one, a fixed count, which GCC merges
  // into a few wide stores: std::fill there was a loop of a store a slot,
  // a cost of every split.
  static void clear(Leaf& leaf) {
    fill_slots(leaf.keys, kPad, std::make_index_sequence<kLeafSlots + 1>{});
    fill_slots(leaf.values, Value{}, std::make_index_sequence<kLeafSlots>{});
    leaf.count = 0;
    leaf.next = nullptr;
  }
  static void clear(Inner& inner) {
    fill_slots(inner.keys, kPad, std::make_index_sequence<kInnerSlots>{});
    inner.count = 0;
  }

  // The number of `keys` before `key` in Compare order, where `keys` is a
  // node's key array: ascending, then padded to its end with the last int32
  // in that order, which is before no key.
  //
  // The padding keeps the predicate monotone over every slot, so the search
  // runs over all of them in a fixed number of steps and takes no branch on
  // the keys: the first key by itself, then a binary search over the rest,
  // kSlots - 1 keys with kSlots possible counts, which halve exactly at each
  // step when kSlots is a power of two, so that no step repeats a compare.
  // The rest count only when the first does, so the two counts add up.
  template <int kSlots>
  static int rank(const int32_t (&keys)[kSlots], int32_t key) {
    return rank_of<kSlots>(keys, key);
  }

  // rank() of the first kSlots keys at `keys`, for a leaf's key array,
  // which runs on a slot past the last.
  template <int kSlots>
  static int rank_of(const int32_t* keys, int32_t key) {
    return static_cast<int>(less(keys[0], key) + rank_within<kSlots>(keys + 1, key, 0));
  }
  // The answer lies in [base, base + kSpan - 1], and no slot past
  // keys[base + kSpan - 2] is read; an odd span keeps its larger part
  // whichever way a step goes. Each step adds a compare's result times
  // the half span: GCC turns a select there into a branch at the last step,
  // and left as a loop, it keeps the loop over the halving span rather than
  // unroll it.
  template <int kSpan>
  static size_t rank_within(const int32_t* keys, int32_t key, size_t base) {
    if constexpr (kSpan > 1) {
      constexpr size_t kHalf = kSpan / 2;
      base += static_cast<size_t>(less(keys[base + kHalf - 1], key)) * kHalf;
      return rank_within<kSpan - kHalf>(keys, key, base);
    } else {
      return base;
    }
  }
  // Nodes of the default sizes, a leaf of 8 keys and an inner node of 32,
  // are counted with vector compares where the machine has them
  // (key_count.h); other sizes, and every node elsewhere, take the binary
  // search.
  static int leaf_position(const Leaf& leaf, int32_t key) {
    if constexpr (kLeafSlots == 8 && key_count::kVectorised) {
      return key_count::count_before_8<Compare{}(0, 1)>(leaf.keys, key);
    } else {
      return rank_of<kLeafSlots>(leaf.keys, key);
    }
  }
  static int child_index(const Inner& inner, int32_t key) {
    if constexpr (kInnerSlots == 32 && key_count::kVectorised) {
      return key_count::count_before_32<Compare{}(0, 1)>(inner.keys, key);
    } else {
      return rank<kInnerSlots>(inner.keys, key);
    }
  }

  // The shifts in a leaf rewrite every slot wherever they start, each slot
  // taking its own entry or its neighbour's by a select, so that they take
  // no branch on the position: where levels open and close at random
  // prices, a shift of the slots that hold entries alone, one test a slot,
  // mispredicted its end about once a shift. Always inlined, as the
  // matcher's hot function would otherwise call them.
  [[gnu::always_inline]] static Value& insert_in_leaf(Leaf& leaf, int pos, int32_t key) {
    assert(leaf.count < kLeafSlots);
    open_slot<kVectorShifts>(leaf, pos);
    leaf.keys[pos] = key;
    leaf.values[pos] = Value{};
    ++leaf.count;
    return leaf.values[pos];
  }

  // The closing shift moves the pad past the last slot into the last, so
  // the slot after the remaining entries is padded.
  static void remove_from_leaf(Leaf& leaf, int pos) {
    close_slot<kVectorShifts>(leaf, pos);
    --leaf.count;
  }

  // Leaves of the default size and word-sized values are shifted with SSE2
  // where the machine has it; everything else, and every leaf elsewhere,
  // by the portable selects, which the tests check against them.
  static constexpr bool kVectorShifts =
      kLeafSlots == 8 && sizeof(Value) == 8 && alignof(Value) <= 8 && key_count::kVectorised;

  // Slot i > pos of the first kLeafSlots takes slot i - 1, in the keys and
  // in the values: slot pos is left as it was, for the caller to fill.
  template <bool kVector>
  [[gnu::always_inline]] static void open_slot(Leaf& leaf, int pos) {
    assert(pos >= 0 && pos < kLeafSlots);
    if constexpr (kVector) {
      open_slot_vector(leaf, pos);
    } else {
      select_slots<1>(leaf.keys, pos);
      select_slots<1>(leaf.values, pos);
    }
  }
  // Slot i >= pos takes slot i + 1: the keys' pad slot moves into the last
  // key, and the last value, with no slot after it, stays as it was.
  template <bool kVector>
  [[gnu::always_inline]] static void close_slot(Leaf& leaf, int pos) {
    assert(pos >= 0 && pos < kLeafSlots);
    if constexpr (kVector) {
      close_slot_vector(leaf, pos);
    } else {
      select_slots<-1>(leaf.keys, pos);
      select_slots<-1>(leaf.values, pos);
    }
  }

  // Every slot read before any is written, then a fixed count of selects of
  // the index, which GCC unrolls into straight code.
  template <int kDirection, typename T, size_t kLength>
  [[gnu::always_inline]] static void select_slots(T (&slots)[kLength], int pos) {
    T moved[kLength];
    move_slots(slots, moved, std::make_index_sequence<kLength>{});
    for (int i = 0; i < kLeafSlots; ++i) {
      const bool shifts = kDirection > 0 ? i > pos : i >= pos && i + 1 < static_cast<int>(kLength);
      slots[i] = moved[i - kDirection * static_cast<int>(shifts)];
    }
  }

  template <typename T, size_t... kI>
  [[gnu::always_inline]] static void fill_slots(T* to, T value, std::index_sequence<kI...>) {
    static_cast<void>(((to[kI] = value), ...));
  }
  template <typename T, size_t... kI>
  [[gnu::always_inline]] static void move_slots(const T* from, T* to, std::index_sequence<kI...>) {
    const T moved[] = {from[kI]...};
    static_cast<void>(((to[kI] = moved[kI]), ...));
  }

#if defined(__SSE2__)
  // The lanes that take their neighbour in a shift at p, all ones where
  // i >= p (p = pos + 1 for an opening, pos for a closing): a table a p, 16-byte aligned so that
  // the masks and the arrays' own lanes are operands of the blend's instructions, not loads of
  // their own.
  struct alignas(16) Lanes {
    int32_t keys[8];
    int64_t values[8];
  };
  static constexpr std::array<Lanes, 9> lanes_of_positions() {
    std::array<Lanes, 9> lanes{};
    for (int pos = 0; pos <= 8; ++pos) {
      for (int i = 0; i < 8; ++i) {
        lanes[static_cast<size_t>(pos)].keys[i] = i >= pos ? -1 : 0;
        lanes[static_cast<size_t>(pos)].values[i] = i >= pos ? -1 : 0;
      }
    }
    return lanes;
  }
  alignas(64) static constexpr std::array<Lanes, 9> kLanes = lanes_of_positions();

  static __m128i load_at(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static __m128i load_aligned(const void* at) {
    return _mm_load_si128(static_cast<const __m128i*>(at));
  }
  static void store_at(char* at, __m128i lanes) {
    _mm_store_si128(reinterpret_cast<__m128i*>(at), lanes);
  }
  // `moved` where `take` is set, else `kept`.
  static __m128i blend(__m128i take, __m128i moved, __m128i kept) {
    return _mm_xor_si128(kept, _mm_and_si128(_mm_xor_si128(kept, moved), take));
  }

  // The leaf as bytes: the loads one slot before or after an array read the
  // word of the leaf there, as static_asserts below place it, and every
  // load comes before the first store, as their lanes overlap.
  static void open_slot_vector(Leaf& leaf, int pos) {
    check_vector_layout();
    char* node = reinterpret_cast<char*>(&leaf);
    char* keys = node + offsetof(Leaf, keys);
    char* values = node + offsetof(Leaf, values);
    const Lanes& take = kLanes[static_cast<size_t>(pos) + 1];
    const __m128i k0 = load_aligned(keys), k1 = load_aligned(keys + 16);
    const __m128i m0 = load_at(keys - 4), m1 = load_at(keys + 12);
    const __m128i v0 = load_aligned(values), v1 = load_aligned(values + 16);
    const __m128i v2 = load_aligned(values + 32), v3 = load_aligned(values + 48);
    const __m128i w0 = load_at(values - 8), w1 = load_at(values + 8);
    const __m128i w2 = load_at(values + 24), w3 = load_at(values + 40);
    store_at(keys, blend(load_aligned(take.keys), m0, k0));
    store_at(keys + 16, blend(load_aligned(take.keys + 4), m1, k1));
    store_at(values, blend(load_aligned(take.values), w0, v0));
    store_at(values + 16, blend(load_aligned(take.values + 2), w1, v1));
    store_at(values + 32, blend(load_aligned(take.values + 4), w2, v2));
    store_at(values + 48, blend(load_aligned(take.values + 6), w3, v3));
  }
  static void close_slot_vector(Leaf& leaf, int pos) {
    check_vector_layout();
    char* node = reinterpret_cast<char*>(&leaf);
    char* keys = node + offsetof(Leaf, keys);
    char* values = node + offsetof(Leaf, values);
    const Lanes& take = kLanes[static_cast<size_t>(pos)];
    const __m128i k0 = load_aligned(keys), k1 = load_aligned(keys + 16);
    const __m128i m0 = load_at(keys + 4), m1 = load_at(keys + 20);
    const __m128i v0 = load_aligned(values), v1 = load_aligned(values + 16);
    const __m128i v2 = load_aligned(values + 32), v3 = load_aligned(values + 48);
    const __m128i w0 = load_at(values + 8), w1 = load_at(values + 24);
    const __m128i w2 = load_at(values + 40), w3 = _mm_unpackhi_epi64(v3, v3);
    store_at(keys, blend(load_aligned(take.keys), m0, k0));
    store_at(keys + 16, blend(load_aligned(take.keys + 4), m1, k1));
    store_at(values, blend(load_aligned(take.values), w0, v0));
    store_at(values + 16, blend(load_aligned(take.values + 2), w1, v1));
    store_at(values + 32, blend(load_aligned(take.values + 4), w2, v2));
    store_at(values + 48, blend(load_aligned(take.values + 6), w3, v3));
  }
  static constexpr void check_vector_layout() {
    static_assert(offsetof(Leaf, count) + 4 == offsetof(Leaf, keys) &&
                      offsetof(Leaf, next) + 8 == offsetof(Leaf, values),
                  "the word before each array is the leaf's");
    static_assert(offsetof(Leaf, keys) % 16 == 0 && offsetof(Leaf, values) % 16 == 0,
                  "the arrays lie on 16 bytes, so no load splits a line");
    static_assert(sizeof(Leaf) == 128, "a leaf is two lines");
  }
#else
  // Declared only, so that open_slot() compiles on every machine; never
  // called here.
  static void open_slot_vector(Leaf& leaf, int pos);
  static void close_slot_vector(Leaf& leaf, int pos);
#endif

  // Moves the entries of `from` past the first `keep`, at least one, to the
  // empty `to`, whose slots are padded; pads the slots they leave. Splits
  // are rare: index loops of the entries moved.
  static void move_tail(Leaf& from, int keep, Leaf& to) {
    assert(keep >= 1 && keep < from.count && from.count <= kLeafSlots);
    const int moved = from.count - keep;
    for (int i = 0; i < moved; ++i) {
      to.keys[i] = from.keys[keep + i];
      to.values[i] = from.values[keep + i];
      from.keys[keep + i] = kPad;
    }
    from.count = keep;
    to.count = moved;
  }

  // Moves entries between `left` and `right`, the leaf after it, until
  // `left` holds `keep`. A share moves one entry or a few, so `right` is
  // shifted an entry at a time by the shifts of an insertion or removal,
  // which call nothing, rather than by a copy of the entries that stay,
  // which GCC makes two calls to memmove.
  static void share(Leaf& left, Leaf& right, int keep) {
    if (left.count < keep) {
      for (int i = left.count; i < keep; ++i) {
        left.keys[i] = right.keys[0];
        left.values[i] = right.values[0];
        remove_from_leaf(right, 0);
      }
    } else {
      for (int i = left.count - 1; i >= keep; --i) {
        insert_in_leaf(right, 0, left.keys[i]) = left.values[i];
        left.keys[i] = kPad;
      }
    }
    left.count = keep;
  }

  // Moves every entry of `right`, the next leaf, to the end of `left`; the
  // two fit in a leaf. Index loops, as in move_tail().
  static void append(Leaf& left, Leaf& right) {
    assert(left.count + right.count <= kLeafSlots);
    for (int i = 0; i < right.count; ++i) {
      left.keys[left.count + i] = right.keys[i];
      left.values[left.count + i] = right.values[i];
    }
    left.count += right.count;
    left.next = right.next;
  }

  static void insert_in_inner(Inner& node, int at, int32_t separator, void* child) {
    std::copy_backward(node.keys + at, node.keys + node.count, node.keys + node.count + 1);
    std::copy_backward(node.children + at + 1, node.children + node.count + 1,
                       node.children + node.count + 2);
    node.keys[at] = separator;
    node.children[at + 1] = child;
    ++node.count;
  }

  // Splits `node`, full at `slots` keys, with the empty `right`, filing
  // `separator` and `child` as insert_in_inner(node, at, ...) would: of the
  // slots + 1 keys, `node` keeps the first slots / 2, `right` takes all but
  // one of the rest, and the one between, returned, goes up to the parent.
  // The halves are moved in place, by index loops as in merge_inner(), and
  // the new entry filed in its half: a copy of all of it through a buffer
  // and back took some 1,300 instructions a split under callgrind.
  static int32_t split_inner(Inner& node, int slots, int at, int32_t separator, void* child,
                             Inner& right) {
    const int half = slots / 2;
    if (at == half) {
      // The new separator goes up, and its child opens `right`.
      for (int i = half; i < slots; ++i) right.keys[i - half] = node.keys[i];
      right.children[0] = child;
      for (int i = half + 1; i <= slots; ++i) right.children[i - half] = node.children[i];
      right.count = slots - half;
      for (int i = half; i < slots; ++i) node.keys[i] = kPad;
      node.count = half;
      return separator;
    }
    // The keys `node` holds before the new one goes into a half.
    const int kept = at < half ? half - 1 : half;
    const int32_t up = node.keys[kept];
    for (int i = kept + 1; i < slots; ++i) right.keys[i - kept - 1] = node.keys[i];
    for (int i = kept + 1; i <= slots; ++i) right.children[i - kept - 1] = node.children[i];
    right.count = slots - kept - 1;
    for (int i = kept; i < slots; ++i) node.keys[i] = kPad;
    node.count = kept;
    if (at < half) {
      insert_in_inner(node, at, separator, child);
    } else {
      insert_in_inner(right, at - half - 1, separator, child);
    }
    return up;
  }

  // Takes out key `at` and the child right of it.
  static void remove_from_inner(Inner& node, int at) {
    std::copy(node.keys + at + 1, node.keys + node.count, node.keys + at);
    std::copy(node.children + at + 2, node.children + node.count + 1, node.children + at + 1);
    --node.count;
    node.keys[node.count] = kPad;
  }

  // Moves children between `left` and `right`, the node after it, through
  // `separator`, the parent's key between them, until `left` has `keep`.
  // Index loops, as in merge_inner().
  static void share_inner(Inner& left, int32_t& separator, Inner& right, int keep) {
    const int left_children = left.count + 1;
    if (left_children < keep) {
      const int moved = keep - left_children;
      assert(moved > 0 && moved < right.count);
      left.keys[left.count] = separator;
      for (int i = 0; i + 1 < moved; ++i) left.keys[left.count + 1 + i] = right.keys[i];
      for (int i = 0; i < moved; ++i) left.children[left.count + 1 + i] = right.children[i];
      separator = right.keys[moved - 1];
      for (int i = moved; i < right.count; ++i) right.keys[i - moved] = right.keys[i];
      for (int i = moved; i <= right.count; ++i) right.children[i - moved] = right.children[i];
      for (int i = right.count - moved; i < right.count; ++i) right.keys[i] = kPad;
      left.count += moved;
      right.count -= moved;
    } else {
      const int moved = left_children - keep;
      assert(moved > 0 && keep > 0);
      for (int i = right.count - 1; i >= 0; --i) right.keys[i + moved] = right.keys[i];
      for (int i = right.count; i >= 0; --i) right.children[i + moved] = right.children[i];
      for (int i = 0; i + 1 < moved; ++i) right.keys[i] = left.keys[keep + i];
      right.keys[moved - 1] = separator;
      for (int i = 0; i < moved; ++i) right.children[i] = left.children[keep + i];
      separator = left.keys[keep - 1];
      for (int i = keep - 1; i < left.count; ++i) left.keys[i] = kPad;
      left.count = keep - 1;
      right.count += moved;
    }
  }

  static void merge_inner(Inner& left, int32_t separator, Inner& right) {
    // Index loops: GCC's object-size checks misjudge std::copy here.
    left.keys[left.count] = separator;
    const int base = left.count + 1;
    for (int i = 0; i < right.count; ++i) left.keys[base + i] = right.keys[i];
    for (int i = 0; i <= right.count; ++i) left.children[base + i] = right.children[i];
    left.count = base + right.count;
  }
};

#endif  // MATCHER_BOOK_TREE_NODE_H_
