// TreeNodes: the two kinds of node of a LevelTree, a leaf and an inner
// node, how they lie in memory, the search of one node, and the edits that
// move entries within a node or between two neighbours. Nothing here knows
// of parents, paths or fill bounds: which edit runs when is the tree's
// (level_tree.h), and where nodes come from and go is node_spares.h's.
//
// Layout: a node's keys lie in one array, and a leaf's values in a parallel
// one, so that a search reads keys only. A leaf of the default size is two
// cache lines: the chain, the count and the keys in the first, the values
// in the second, with no slack to shift into (see open_slot()). An
// inner node with `count` keys has count + 1 children; its keys open the
// node, so that they are 16-byte aligned, as its vector count reads them.
//
// Invariants, set up by clear() and kept by every edit here:
// - key slots past a node's count hold kPad, which no search counts;
// - every value slot of a leaf has been written since the leaf was cleared
//   (with Value{} then), so copying a free slot reads no indeterminate
//   value.
// The edits take keys in Compare order and keep them so; a caller that
// puts a key where it does not belong breaks the tree's order, not these.
#ifndef MATCHER_BOOK_TREE_NODE_H_
#define MATCHER_BOOK_TREE_NODE_H_

#include <algorithm>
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

  // The chain, the count and the keys fill the first line, the values the
  // second. The lead puts the keys at the first line's end, so that each
  // array has the bytes that a vector shift's window may reach before it
  // inside the leaf (see open_slot_vector()).
  static constexpr int kLeadWords = 5;
  struct alignas(64) Leaf {
    Leaf* next;  // the following leaf in Compare order; also the spare list
    int count;
    int32_t lead[kLeadWords];
    int32_t keys[kLeafSlots];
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
    fill_slots(leaf.keys, kPad, std::make_index_sequence<kLeafSlots>{});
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

  // rank() of the first kSlots keys at `keys`, for a leaf's key array.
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

  // The closing shift pads the last key slot, so the slot after the
  // remaining entries is padded.
  static void remove_from_leaf(Leaf& leaf, int pos) {
    close_slot<kVectorShifts>(leaf, pos);
    --leaf.count;
  }

  // Leaves of the default size and word-sized values are shifted with SSE2
  // where the machine has it; everything else, and every leaf elsewhere,
  // by the portable selects, which the tests check against them.
  // A value of a word, a pointer among them.
  static constexpr bool kWordValues = sizeof(Value) == 8;  // NOLINT(bugprone-sizeof-expression)
  static constexpr bool kVectorShifts =
      kLeafSlots == 8 && kWordValues && alignof(Value) <= 8 && key_count::kVectorised;

  // Slot i > pos of the first kLeafSlots takes slot i - 1, in the keys and
  // in the values: slot pos is left as it was, for the caller to fill.
  template <bool kVector>
  [[gnu::always_inline]] static void open_slot(Leaf& leaf, int pos) {
    assert(pos >= 0 && pos < kLeafSlots);
    if constexpr (kVector) {
      open_slot_vector(leaf, pos);
    } else {
      select_slots<1>(leaf.keys, pos, leaf.keys[kLeafSlots - 1]);
      select_slots<1>(leaf.values, pos, leaf.values[kLeafSlots - 1]);
    }
  }
  // Slot i >= pos takes slot i + 1: the last key slot takes kPad, and the
  // last value, with no slot after it, stays as it was.
  template <bool kVector>
  [[gnu::always_inline]] static void close_slot(Leaf& leaf, int pos) {
    assert(pos >= 0 && pos < kLeafSlots);
    if constexpr (kVector) {
      close_slot_vector(leaf, pos);
    } else {
      select_slots<-1>(leaf.keys, pos, kPad);
      select_slots<-1>(leaf.values, pos, leaf.values[kLeafSlots - 1]);
    }
  }

  // Every slot read before any is written, then a fixed count of selects of
  // the index, which GCC unrolls into straight code; `after` stands for the
  // slot past the last, which a closing shift moves into the last.
  template <int kDirection, typename T>
  [[gnu::always_inline]] static void select_slots(T (&slots)[kLeafSlots], int pos, T after) {
    T moved[kLeafSlots + 1];
    move_slots(slots, moved, std::make_index_sequence<kLeafSlots>{});
    moved[kLeafSlots] = after;
    // An opening never moves slot 0, pos being 0 at least.
    for (int i = kDirection > 0 ? 1 : 0; i < kLeafSlots; ++i) {
      const bool shifts = kDirection > 0 ? i > pos : i >= pos;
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
  // A shift as two fixed windows of 16-byte moves and no select: the whole
  // array moved a slot, then the window of the slots that end at `pos`
  // (an opening's at pos + 1) written back as they were, which restores
  // those before it. Each
  // window ends at a varying place, so it reaches before the array; the
  // layout gives each array those bytes inside the leaf (static_asserts
  // below), and the window writes them back unchanged. Every load comes
  // before the first store, and the values' stores before the keys', since
  // the values' window reaches over the keys: a key window's store is last
  // wherever the two overlap, so the keys come out shifted.
  //
  // Runs of 16-byte lanes that overlap cover the 28 bytes of seven keys
  // and the 56 of seven values in two and four moves.
  struct Lanes2 {
    __m128i a, b;
  };
  struct Lanes4 {
    __m128i a, b, c, d;
  };
  static __m128i load_at(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static void store_at(char* at, __m128i lanes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), lanes);
  }
  // 28 bytes from `at`, and 56.
  static Lanes2 load_28(const char* at) {
    return {load_at(at), load_at(at + 12)};
  }
  static void store_28(char* at, Lanes2 lanes) {
    store_at(at, lanes.a);
    store_at(at + 12, lanes.b);
  }
  static Lanes4 load_56(const char* at) {
    return {load_at(at), load_at(at + 16), load_at(at + 32), load_at(at + 40)};
  }
  static void store_56(char* at, Lanes4 lanes) {
    store_at(at, lanes.a);
    store_at(at + 16, lanes.b);
    store_at(at + 32, lanes.c);
    store_at(at + 40, lanes.d);
  }

  static void open_slot_vector(Leaf& leaf, int pos) {
    check_vector_layout();
    char* node = reinterpret_cast<char*>(&leaf);
    char* keys = node + offsetof(Leaf, keys);
    char* values = node + offsetof(Leaf, values);
    const auto at = static_cast<ptrdiff_t>(pos);
    char* kept_keys = keys + 4 * at - 24;
    char* kept_values = values + 8 * at - 48;
    const Lanes2 all_keys = load_28(keys), before_keys = load_28(kept_keys);
    const Lanes4 all_values = load_56(values), before_values = load_56(kept_values);
    store_56(values + 8, all_values);
    store_56(kept_values, before_values);
    store_28(keys + 4, all_keys);
    store_28(kept_keys, before_keys);
  }
  static void close_slot_vector(Leaf& leaf, int pos) {
    check_vector_layout();
    char* node = reinterpret_cast<char*>(&leaf);
    char* keys = node + offsetof(Leaf, keys);
    char* values = node + offsetof(Leaf, values);
    const auto at = static_cast<ptrdiff_t>(pos);
    char* kept_keys = keys + 4 * at - 28;
    char* kept_values = values + 8 * at - 56;
    const Lanes2 all_keys = load_28(keys + 4), before_keys = load_28(kept_keys);
    const Lanes4 all_values = load_56(values + 8), before_values = load_56(kept_values);
    store_56(values, all_values);
    store_56(kept_values, before_values);
    store_28(keys, all_keys);
    store_28(kept_keys, before_keys);
    leaf.keys[kLeafSlots - 1] = kPad;
  }
  static constexpr void check_vector_layout() {
    static_assert(offsetof(Leaf, keys) >= 28 && offsetof(Leaf, values) >= 56,
                  "a window that ends at the first slot starts inside the leaf");
    static_assert(offsetof(Leaf, keys) + sizeof(Leaf::keys) <= offsetof(Leaf, values),
                  "the values' window reaches back over the keys only");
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
