// LevelTree: one side's price levels as a B+tree from int32 price to a
// level value, in the order of `Compare` (std::less for asks, std::greater
// for bids), so that the best price is the first entry. The nodes, their
// search and the edits within them are in tree_node.h, where nodes come
// from in node_spares.h, and the check of what is stated here in
// level_tree_check.h.
//
// Ownership: the tree owns every node and every value; values live in the
// leaves. Leaves come from the NodePool given to the constructor, which
// must outlive the tree, or from operator new without one; inner nodes,
// larger than the pool's nodes and few, always from operator new. A
// reference or pointer to a value stays valid only until the next insertion
// or erasure: a split, borrow or merge moves values between leaves, and any
// insertion or erasure shifts the values of its leaf.
//
// Invariants after every call, besides those of each node (tree_node.h):
// - every leaf is at depth height_; keys ascend strictly in Compare order
//   within a node and along the chain of leaves, which starts at first_;
// - no node holds more entries than the slots the constructor allowed;
//   with L leaf slots, every leaf but the root holds at least
//   ceil(3L / 8) entries (3 of 8), and with at most C children an inner
//   node (one more than its slots), every inner node but the root holds at
//   least ceil(C / 3) children (11 of 33); the root leaf holds at least one
//   entry, the root inner node two children; an empty tree holds no live
//   node;
// - in an inner node, every key under child i is at most keys[i], and every
//   key under child i + 1 is above it (Compare order);
// - at most kSpareNodes freed nodes of each kind are kept for reuse, besides
//   those reserved for the insertion under way, so memory follows the live
//   entries.
//
// Why the bounds hold: a node left one below its bound b merges with a
// neighbour only when the two hold at most 2b - 1 (the neighbour is at its
// bound), which fits in one node, and otherwise the two share evenly, so
// that each ends with at least b; a full node splits into halves of at
// least (L + 1) / 2 entries or S / 2 + 1 children (S the inner slots), no
// fewer than b. bounds_hold() checks all of it for every slot count the
// constructor allows. So with the default sizes and 8-byte values, a leaf
// (128 bytes) holds at least 3 entries, under 43 bytes each, and an inner
// node (448 bytes) at least 11 children.
//
// Why they cannot thrash: only splits and merges change a parent's count,
// a share settling an underflow in place, and a node that a split or a
// merge leaves is a number of changes proportional to its size from both
// its bound and a split. With the default sizes an inner node leaves a
// split with 17 children, 6 removals above its bound and 17 insertions
// from a split, and a merge with 21, 10 above and 13 from a split; a leaf
// leaves a split with 4 or 5 entries and a merge with 5. Formally: let a
// node owe how far its count lies within a margin of its bounds, 6
// children for an inner node and one entry for a leaf, the root owing for
// its nearness to the top alone. A change of a node's count by one adds at
// most one to its debt; a split or a merge pays at least 7 (a leaf's, 2),
// leaves nodes that owe nothing and adds at most one to its parent's; an
// even share adds nothing, the debt being convex in the count. So the
// splits and merges of a level number at most a seventh of those of the
// level below, plus the debt it starts with, and a leaf's at most half the
// operations: restructuring is amortised O(1) an operation, and no fixed
// set of prices splits and merges one node every few messages. With a
// bound of half the children instead, the halves of a split sit at the
// bound and a merge fills a node, so that three insertions and three
// removals in one leaf could split and merge every level of its path each
// time.
//
// Only allocation throws (std::bad_alloc), and it happens before an
// insertion changes anything, so a throwing call leaves the tree as it was.
#ifndef MATCHER_BOOK_LEVEL_TREE_H_
#define MATCHER_BOOK_LEVEL_TREE_H_

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "book/level_tree_check.h"
#include "book/node_pool.h"
#include "book/node_spares.h"
#include "book/tree_node.h"

// The default node sizes measured best in bench/level_tree_perftest.cc
// under callgrind, when a search still counted every key of a node: fewest
// instructions and cache misses on a million random keys, fewest
// instructions near a moving best. The constructor may allow fewer slots
// than the nodes have, for tests that want splits and merges within a few
// entries; a search takes one step per halving of every slot, so the node
// sizes, not the slots in use, set its cost.
template <typename Value, typename Compare, int kLeafSlots = 8, int kInnerSlots = 32>
class LevelTree {
  // The tests' hands inside the tree, which build shapes and break
  // invariants for check() to find; defined in the tests alone.
  friend struct LevelTreeTestPeer;
  friend class LevelTreeAudit<LevelTree>;

  using Nodes = TreeNodes<Value, Compare, kLeafSlots, kInnerSlots>;
  using Leaf = typename Nodes::Leaf;
  using Inner = typename Nodes::Inner;

 public:
  explicit LevelTree(NodePool* pool = nullptr, int leaf_slots = kLeafSlots,
                     int inner_slots = kInnerSlots)
      : leaf_slots_(leaf_slots),
        inner_slots_(inner_slots),
        min_leaf_(leaf_bound(leaf_slots)),
        leaf_spares_(pool),
        inner_spares_(nullptr) {
    static_assert(bounds_hold(), "a merge, share or split would leave a node out of its bounds");
    assert(leaf_slots >= 3 && leaf_slots <= kLeafSlots);
    assert(inner_slots >= 3 && inner_slots <= kInnerSlots);
  }
  LevelTree(const LevelTree&) = delete;
  LevelTree& operator=(const LevelTree&) = delete;
  ~LevelTree() {
    if (root_ != nullptr) destroy(root_, height_);
  }

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }

  int32_t first_key() const {
    assert(!empty());
    return first_->keys[0];
  }
  Value& first_value() {
    assert(!empty());
    // first_ is null only while size_ is 0, which the analyzer cannot follow
    // through clear_root_leaf().
    return first_->values[0];  // NOLINT(clang-analyzer-core.uninitialized.UndefReturn)
  }

  // The value at `key`, or nullptr; never creates one.
  Value* find(int32_t key) {
    if (root_ == nullptr) return nullptr;
    Leaf* leaf = in_first_leaf(key) ? first_ : static_cast<Leaf*>(walk(key, height_));
    const int pos = Nodes::leaf_position(*leaf, key);
    return pos < leaf->count && leaf->keys[pos] == key ? &leaf->values[pos] : nullptr;
  }
  const Value* find(int32_t key) const { return const_cast<LevelTree*>(this)->find(key); }

  // A hint for an insertion of `key` soon: the descent of find_or_insert()
  // down to the leaf where `key` is or would go, whose lines it asks the
  // cache for, and which it leaves for that insertion to take in place of
  // its own (see Hint). Changes no entry and no node. A key of the first
  // leaf, which the side keeps near, needs no walk. A read's hint, which
  // every x86-64 has: GCC drops a write's where the target may lack
  // PREFETCHW. Always inlined, as the message loop's other hints are.
  [[gnu::always_inline]] void prefetch(int32_t key) const {
    if (root_ == nullptr || in_first_leaf(key)) return;
    const unsigned slot = next_hint_;
    next_hint_ = static_cast<uint8_t>(slot ^ 1);
    Hint& hint = hints_[slot];
    Leaf* leaf = descend(key, hint.path);
    hint.key = key;
    hint.leaf = leaf;
    live_hints_ = static_cast<uint8_t>(live_hints_ | 1u << slot);
    const void* node = leaf;
    for (size_t line = 0; line < sizeof(Leaf); line += 64) {
      __builtin_prefetch(static_cast<const char*>(node) + line);
    }
  }

  // A hint for a prefetch(key) soon: the descent down to the lowest inner
  // node on the way to `key`, whose lines it asks the cache for, so that
  // the prefetch() that follows descends without a miss. The nodes above it
  // are few and stay in the cache. Records nothing and changes nothing;
  // inlined, as prefetch() is.
  [[gnu::always_inline]] void prefetch_path(int32_t key) const {
    if (height_ == 0 || in_first_leaf(key)) return;
    const void* node = walk(key, height_ - 1);
    for (size_t line = 0; line < sizeof(Inner); line += 64) {
      __builtin_prefetch(static_cast<const char*>(node) + line);
    }
  }

  // For tests: whether an insertion of `key` now would take the descent a
  // prefetch() left rather than make its own.
  bool hinted(int32_t key) const { return hint_for(key) != nullptr; }

  // The value at `key`, a new Value{} there if there was none.
  Value& find_or_insert(int32_t key) {
    if (root_ == nullptr) return insert_into_empty(key);
    Path own;
    Path* path = &own;
    Leaf* leaf;
    if (in_first_leaf(key)) {
      leaf = first_;
    } else if (Hint* hint = hint_for(key)) {
      leaf = hint->leaf;
      path = &hint->path;
    } else {
      leaf = descend(key, own);
    }
    const int pos = Nodes::leaf_position(*leaf, key);
    if (pos < leaf->count && leaf->keys[pos] == key) return leaf->values[pos];
    if (leaf->count < leaf_slots_) {
      ++size_;
      return Nodes::insert_in_leaf(*leaf, pos, key);
    }
    if (leaf == first_) leftmost_path(*path);
    return split_and_insert(*leaf, pos, key, *path);
  }

  // A new Value{} at `key`, which comes before every key of the tree: the
  // first slot of the first leaf, reached without a search. Where a side's
  // best price improves, this is the whole insertion.
  Value& insert_first(int32_t key) {
    if (root_ == nullptr) return insert_into_empty(key);
    assert(Nodes::less(key, first_->keys[0]));
    Leaf& leaf = *first_;
    if (leaf.count < leaf_slots_) {
      ++size_;
      return Nodes::insert_in_leaf(leaf, 0, key);
    }
    Path path;
    leftmost_path(path);
    return split_and_insert(leaf, 0, key, path);
  }

  void erase(int32_t key) {
    assert(!empty());
    Path path;
    Leaf* leaf = in_first_leaf(key) ? first_ : descend(key, path);
    const int pos = Nodes::leaf_position(*leaf, key);
    assert(pos < leaf->count && leaf->keys[pos] == key);
    if (remove_entry(*leaf, pos)) {
      if (leaf == first_) leftmost_path(path);
      rebalance_leaf(path);
    }
  }

  // The first leaf is the first child all the way down, so its path takes
  // no search, and only a leaf left below its bound needs it.
  void erase_first() {
    assert(!empty());
    Leaf& leaf = *first_;
    if (remove_entry(leaf, 0)) {
      Path path;
      leftmost_path(path);
      rebalance_leaf(path);
    }
  }

  // f(key, const Value&) for every entry in order.
  template <typename F>
  void for_each(F f) const {
    for (const Leaf* leaf = first_; leaf != nullptr; leaf = leaf->next) {
      for (int i = 0; i < leaf->count; ++i) f(leaf->keys[i], leaf->values[i]);
    }
  }

  // Frees every inner node and spare, and leaves the live leaves to the
  // pool, which frees them with its chunks: an end without a walk of the
  // leaves, which on a wide tree misses the cache at nearly every one. The
  // tree is left unusable; only its destruction may follow.
  void abandon_leaves_to_pool() {
    assert(leaf_spares_.pooled());
    if (root_ != nullptr && height_ > 0) destroy_inner(static_cast<Inner*>(root_), height_);
    root_ = nullptr;
    reshaped();
    drop_spares();
  }

  // Every byte of node held, live or spare.
  size_t bytes_held() const {
    return (live_leaves_ + leaf_spares_.count()) * sizeof(Leaf) +
           (live_inners_ + inner_spares_.count()) * sizeof(Inner);
  }

  // How often each kind of node has split, merged and shared since the
  // tree was made, counted on those rare paths alone. For tests.
  struct Restructuring {
    uint64_t leaf_splits = 0;
    uint64_t leaf_merges = 0;
    uint64_t leaf_shares = 0;
    uint64_t inner_splits = 0;  // the root's among them
    uint64_t inner_merges = 0;
    uint64_t inner_shares = 0;
  };
  const Restructuring& restructuring() const { return restructuring_; }

  // For tests: f(level, fill) for every node, each before its children and
  // those in order; level 0 is the leaves', and a leaf's fill is its
  // entries, an inner node's its children.
  template <typename F>
  void for_each_node(F f) const {
    if (root_ != nullptr) visit_nodes(root_, height_, f);
  }

  // For tests and audits: the first broken invariant, or "" when all hold.
  std::string check() const { return LevelTreeAudit<LevelTree>::check(*this); }

 private:
  static constexpr int32_t kPad = Nodes::kPad;
  static constexpr size_t kSpareNodes = 4;
  // Every inner node but the root has at least two children and every leaf
  // at least two entries, so 2^32 keys need fewer inner levels than this.
  static constexpr int kMaxHeight = 33;

  struct Step {
    Inner* node;
    int child;
  };
  using Path = Step[kMaxHeight];

  // A descent that prefetch() made ahead of its insertion: the leaf for
  // `key` and the path to it. It holds while its bit of live_hints_ is
  // set, which every change to an inner node, the root or the height
  // clears (reshaped()): on unchanged inner nodes the same descent reaches
  // the same leaf by the same path, whatever the insertions and erasures
  // within leaves did since, and a leaf is freed only by a merge or by
  // emptying the tree, both of which clear it. Two, as the loop walks for
  // the message after next before it carries out the next.
  struct Hint {
    int32_t key = 0;
    Leaf* leaf = nullptr;
    Path path;
  };

  // The lower bounds: a leaf's entries and an inner node's children.
  static constexpr int leaf_bound(int leaf_slots) { return (3 * leaf_slots + 7) / 8; }
  static constexpr int inner_bound(int inner_slots) { return (inner_slots + 1 + 2) / 3; }
  // Whether, for every slot count the constructor allows, a merge fits in a
  // node, a share leaves both at their bounds or above (it holds at least
  // twice the bound), and a split's smaller half is at its bound or above;
  // and whether a non-root node is never smaller than kMaxHeight assumes.
  static constexpr bool bounds_hold() {
    for (int slots = 3; slots <= kLeafSlots; ++slots) {
      const int bound = leaf_bound(slots);
      if (bound < 2 || 2 * bound - 1 > slots || (slots + 1) / 2 < bound) return false;
    }
    for (int slots = 3; slots <= kInnerSlots; ++slots) {
      const int bound = inner_bound(slots);
      if (bound < 2 || 2 * bound - 1 > slots + 1 || slots / 2 + 1 < bound) return false;
    }
    return true;
  }
  int min_leaf() const { return min_leaf_; }
  // The most a pair merges at: with one of them below its bound, the other
  // is at its own.
  int merge_leaf() const { return 2 * min_leaf_ - 1; }
  int min_children() const { return inner_bound(inner_slots_); }
  int merge_children() const { return 2 * min_children() - 1; }

  // Whether `key` belongs in the first leaf, known without a descent: a key
  // no later than the leaf's last goes to the first child at every level,
  // whatever the separators above hold. Near the best, where most levels
  // open and close, this saves the searches of the inner nodes. A later key
  // may belong there too, and a descent finds it there.
  bool in_first_leaf(int32_t key) const {
    return !Nodes::less(first_->keys[first_->count - 1], key);
  }

  // The path to the first leaf: the first child all the way down. A leaf
  // reached without a descent needs it only for a split, borrow or merge;
  // for one reached by a descent, it is the path the descent took.
  void leftmost_path(Path& path) const {
    void* node = root_;
    for (int level = 0; level < height_; ++level) {
      path[level] = Step{static_cast<Inner*>(node), 0};
      node = static_cast<Inner*>(node)->children[0];
    }
  }

  // The hint for `key` that still holds, or nullptr. Two that hold for one
  // key hold the same descent. A tree that no walk has reached since its
  // last change pays one test of a byte.
  Hint* hint_for(int32_t key) const {
    if (live_hints_ == 0) return nullptr;
    if ((live_hints_ & 1) != 0 && hints_[0].key == key) return &hints_[0];
    if ((live_hints_ & 2) != 0 && hints_[1].key == key) return &hints_[1];
    return nullptr;
  }
  // For every change to an inner node, root_ or height_: the rare paths of
  // splits, borrows and merges and the start or end of the root, which
  // are the only writers of those; never an edit within a leaf.
  void reshaped() { live_hints_ = 0; }

  // The node `levels` steps down from the root on the way to `key`,
  // recording no path.
  [[gnu::always_inline]] void* walk(int32_t key, int levels) const {
    void* node = root_;
    for (; levels > 0; --levels) {
      const Inner* inner = static_cast<const Inner*>(node);
      node = inner->children[Nodes::child_index(*inner, key)];
    }
    return node;
  }
  Leaf* descend(int32_t key, Path& path) const {
    void* node = root_;
    for (int level = 0; level < height_; ++level) {
      Inner* inner = static_cast<Inner*>(node);
      const int child = Nodes::child_index(*inner, key);
      path[level] = Step{inner, child};
      node = inner->children[child];
    }
    return static_cast<Leaf*>(node);
  }

  // Node supply. reserve() is the one place that allocates; it runs before
  // a change, and what it made stays spare if a later allocation throws.
  void reserve(size_t leaves, size_t inners) {
    leaf_spares_.reserve(leaves);
    inner_spares_.reserve(inners);
  }
  Leaf* take_leaf() {
    Leaf* leaf = leaf_spares_.take();
    ++live_leaves_;
    Nodes::clear(*leaf);
    return leaf;
  }
  Inner* take_inner() {
    Inner* inner = inner_spares_.take();
    ++live_inners_;
    Nodes::clear(*inner);
    return inner;
  }
  void release(Leaf* leaf) {
    --live_leaves_;
    leaf_spares_.release(leaf);
  }
  void release(Inner* inner) {
    --live_inners_;
    inner_spares_.release(inner);
  }
  void drop_spares() {
    leaf_spares_.drop();
    inner_spares_.drop();
  }
  void trim_spares() {
    leaf_spares_.trim();
    inner_spares_.trim();
  }
  void destroy(void* node, int level) {
    if (level == 0) {
      leaf_spares_.discard(static_cast<Leaf*>(node));
      return;
    }
    Inner* inner = static_cast<Inner*>(node);
    for (int i = 0; i <= inner->count; ++i) destroy(inner->children[i], level - 1);
    inner_spares_.discard(inner);
  }
  void destroy_inner(Inner* inner, int level) {
    if (level > 1) {
      for (int i = 0; i <= inner->count; ++i) {
        destroy_inner(static_cast<Inner*>(inner->children[i]), level - 1);
      }
    }
    inner_spares_.discard(inner);
  }

  // Out of line, as a side starts or empties seldom: see split_and_insert().
  [[gnu::noinline]] Value& insert_into_empty(int32_t key) {
    reserve(1, 0);
    reshaped();
    Leaf* leaf = take_leaf();
    root_ = leaf;
    first_ = leaf;
    height_ = 0;
    size_ = 1;
    return Nodes::insert_in_leaf(*leaf, 0, key);
  }

  // `key` goes in at `pos` of the full `leaf`; the split may climb to the
  // root. Every node it needs is reserved first. Out of line, as are the
  // borrows and merges: the matcher's hot function inlines all it calls, and
  // these rare paths inlined there cost its common ones instructions.
  [[gnu::noinline]] Value& split_and_insert(Leaf& leaf, int pos, int32_t key, Path& path) {
    size_t inners = 0;
    int level = height_ - 1;
    for (; level >= 0 && path[level].node->count == inner_slots_; --level) ++inners;
    if (level < 0) ++inners;  // a new root
    try {
      reserve(1, inners);
    } catch (...) {
      trim_spares();
      throw;
    }
    ++size_;
    reshaped();  // the split files its right half in the parent, or a new root
    ++restructuring_.leaf_splits;
    Leaf* right = take_leaf();
    // Of the leaf_slots_ + 1 entries the left half keeps the larger share,
    // or the smaller when the key goes first: keys that arrive in
    // order fill a leaf before they split it, whichever end they grow at,
    // which in bids arriving best last saves a fifth of the leaves.
    const int left_count = pos == 0 ? (leaf_slots_ + 1) / 2 : (leaf_slots_ + 2) / 2;
    Value* result;
    if (pos < left_count) {
      Nodes::move_tail(leaf, left_count - 1, *right);
      result = &Nodes::insert_in_leaf(leaf, pos, key);
    } else {
      Nodes::move_tail(leaf, left_count, *right);
      result = &Nodes::insert_in_leaf(*right, pos - left_count, key);
    }
    right->next = leaf.next;
    leaf.next = right;
    insert_child(leaf.keys[leaf.count - 1], right, path, height_ - 1);
    return *result;
  }

  // Files `child`, whose keys all come after `separator`, right of the
  // child path[level] went through; splits full nodes up to a new root.
  // Inlined in split_and_insert(), which is its one caller, where most
  // splits of a leaf end with the parent's insertion: the splits of inner
  // nodes, a few in a split's size in children, stay out of line.
  [[gnu::always_inline]] void insert_child(int32_t separator, void* child, Path& path, int level) {
    if (level >= 0) {
      Inner& node = *path[level].node;
      if (node.count < inner_slots_) {
        Nodes::insert_in_inner(node, path[level].child, separator, child);
        return;
      }
    }
    split_inner_and_insert(separator, child, path, level);
  }
  [[gnu::noinline]] void split_inner_and_insert(int32_t separator, void* child, Path& path,
                                                int level) {
    for (; level >= 0; --level) {
      Inner& node = *path[level].node;
      const int at = path[level].child;
      if (node.count < inner_slots_) {
        Nodes::insert_in_inner(node, at, separator, child);
        return;
      }
      ++restructuring_.inner_splits;
      Inner* right = take_inner();
      separator = Nodes::split_inner(node, inner_slots_, at, separator, child, *right);
      child = right;
    }
    Inner* root = take_inner();
    root->keys[0] = separator;
    root->children[0] = root_;
    root->children[1] = child;
    root->count = 1;
    root_ = root;
    ++height_;
  }

  // Out of line for the reason insert_into_empty() is.
  [[gnu::noinline]] void clear_root_leaf() {
    reshaped();
    release(first_);
    root_ = nullptr;
    first_ = nullptr;
  }

  // Takes entry `pos` out of `leaf`; true when the leaf is left below its
  // bound, for rebalance_leaf() to mend. A leaf's keys need not match the
  // separators above it, so only that needs the path to the leaf.
  bool remove_entry(Leaf& leaf, int pos) {
    Nodes::remove_from_leaf(leaf, pos);
    --size_;
    if (leaf.count >= min_leaf()) return false;
    if (height_ == 0) {
      if (leaf.count == 0) clear_root_leaf();
      return false;
    }
    return true;
  }

  // The leaf that `path` leads to holds one entry fewer than its bound;
  // mends it and its ancestors. With a neighbour, the one before it or else
  // the one after, it merges when the two fit in merge_leaf() entries (the
  // neighbour is at its bound), and otherwise shares their entries evenly
  // with it: see the header's comment for why neither a merge nor a share
  // leaves a leaf that a few changes split or mend again.
  [[gnu::noinline]] void rebalance_leaf(Path& path) {
    reshaped();  // a share moves the parent's separator, a merge removes one
    Inner& parent = *path[height_ - 1].node;
    const int at = path[height_ - 1].child;
    const int separator = at > 0 ? at - 1 : 0;
    Leaf& left = *static_cast<Leaf*>(parent.children[separator]);
    Leaf& right = *static_cast<Leaf*>(parent.children[separator + 1]);
    const int total = left.count + right.count;
    if (total > merge_leaf()) {
      ++restructuring_.leaf_shares;
      Nodes::share(left, right, (total + 1) / 2);
      parent.keys[separator] = left.keys[left.count - 1];
      return;
    }
    ++restructuring_.leaf_merges;
    Nodes::append(left, right);
    Nodes::remove_from_inner(parent, separator);
    release(&right);
    rebalance_inner(path, height_ - 1);
  }

  // path[level].node may have too few children; mends it and its ancestors,
  // as rebalance_leaf() mends a leaf: a merge when the pair has at most
  // merge_children() children, else an even share.
  void rebalance_inner(Path& path, int level) {
    for (; level > 0; --level) {
      Inner& node = *path[level].node;
      if (node.count + 1 >= min_children()) return;
      Inner& parent = *path[level - 1].node;
      const int at = path[level - 1].child;
      const int separator = at > 0 ? at - 1 : 0;
      Inner& left = *static_cast<Inner*>(parent.children[separator]);
      Inner& right = *static_cast<Inner*>(parent.children[separator + 1]);
      const int children = left.count + right.count + 2;
      if (children > merge_children()) {
        ++restructuring_.inner_shares;
        Nodes::share_inner(left, parent.keys[separator], right, (children + 1) / 2);
        return;
      }
      ++restructuring_.inner_merges;
      Nodes::merge_inner(left, parent.keys[separator], right);
      Nodes::remove_from_inner(parent, separator);
      release(&right);
    }
    Inner* root = path[0].node;
    if (root->count == 0) {
      root_ = root->children[0];
      --height_;
      release(root);
    }
  }

  template <typename F>
  static void visit_nodes(const void* node, int level, F& f) {
    if (level == 0) {
      f(0, static_cast<const Leaf*>(node)->count);
      return;
    }
    const Inner& inner = *static_cast<const Inner*>(node);
    f(level, inner.count + 1);
    for (int i = 0; i <= inner.count; ++i) visit_nodes(inner.children[i], level - 1, f);
  }

  int leaf_slots_;
  int inner_slots_;
  int min_leaf_;          // leaf_bound(leaf_slots_), kept, not divided out at every erasure
  void* root_ = nullptr;  // a Leaf when height_ is 0, else an Inner
  Leaf* first_ = nullptr;
  int height_ = 0;  // inner levels above the leaves
  // Bit i set while hints_[i] holds; the slot the next walk fills.
  mutable uint8_t live_hints_ = 0;
  mutable uint8_t next_hint_ = 0;
  size_t size_ = 0;
  size_t live_leaves_ = 0;
  size_t live_inners_ = 0;
  NodeSpares<Leaf, kSpareNodes> leaf_spares_;  // from the pool, if the tree was given one
  NodeSpares<Inner, kSpareNodes> inner_spares_;
  Restructuring restructuring_;
  // prefetch()'s, which changes no entry or node and so is const.
  mutable Hint hints_[2];
};

#endif  // MATCHER_BOOK_LEVEL_TREE_H_
