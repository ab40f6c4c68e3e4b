// LevelTreeAudit: the check of every invariant that level_tree.h and
// tree_node.h state, a live hint's descent among them, for
// LevelTree::check(), which the tests and the book's audit call after
// operations. It walks the whole tree and reads the tree's private fields
// as a friend; nothing here changes the tree.
//
// Each node is held to the fill bounds of the slots the tree was made
// with, and every key slot past a node's count is read, the slots a
// restricted node leaves unused included, so that a padding fault anywhere
// is seen. The first broken invariant found is
// named; "" when all hold.
#ifndef MATCHER_BOOK_LEVEL_TREE_CHECK_H_
#define MATCHER_BOOK_LEVEL_TREE_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>

template <typename Tree>
class LevelTreeAudit {
 public:
  static std::string check(const Tree& tree) {
    Audit audit;
    if (tree.root_ == nullptr) {
      if (tree.size_ != 0 || tree.first_ != nullptr || tree.height_ != 0 ||
          tree.live_leaves_ + tree.live_inners_ != 0) {
        return "an empty tree holds nodes or counts entries";
      }
    } else {
      audit_node(tree, tree.root_, tree.height_, true, nullptr, nullptr, audit);
      if (audit.failure.empty() && audit.entries != tree.size_) audit.failure = "size is off";
      if (audit.failure.empty() &&
          (audit.last_leaf == nullptr || audit.last_leaf->next != nullptr)) {
        audit.failure = "the leaf chain runs past the last leaf";
      }
      if (audit.failure.empty() &&
          (audit.leaves != tree.live_leaves_ || audit.inners != tree.live_inners_)) {
        audit.failure = "live node counts are off";
      }
    }
    if (audit.failure.empty()) audit.failure = audit_hints(tree);
    const size_t spare_leaves = tree.leaf_spares_.count();
    const size_t spare_inners = tree.inner_spares_.count();
    if (audit.failure.empty() && (spare_leaves > kSpareNodes || spare_inners > kSpareNodes)) {
      audit.failure = "too many spare nodes";
    }
    return audit.failure;
  }

 private:
  using Nodes = typename Tree::Nodes;
  using Leaf = typename Nodes::Leaf;
  using Inner = typename Nodes::Inner;
  static constexpr int kLeafSlots = Nodes::kLeafSlots;
  static constexpr int kInnerSlots = Nodes::kInnerSlots;
  static constexpr int32_t kPad = Nodes::kPad;
  static constexpr size_t kSpareNodes = Tree::kSpareNodes;

  struct Audit {
    std::string failure;
    size_t entries = 0;
    size_t leaves = 0;
    size_t inners = 0;
    const Leaf* last_leaf = nullptr;
  };

  static bool less(int32_t a, int32_t b) { return Nodes::less(a, b); }

  // A hint that holds is the descent its key takes now, step for step.
  static std::string audit_hints(const Tree& tree) {
    for (unsigned slot = 0; slot < 2; ++slot) {
      if ((tree.live_hints_ >> slot & 1u) == 0) continue;
      if (tree.root_ == nullptr) return "an empty tree holds a hint";
      const auto& hint = tree.hints_[slot];
      typename Tree::Path path;
      if (tree.descend(hint.key, path) != hint.leaf) return "a hint leads to another leaf";
      for (int level = 0; level < tree.height_; ++level) {
        if (path[level].node != hint.path[level].node ||
            path[level].child != hint.path[level].child) {
          return "a hint's path is not its key's";
        }
      }
    }
    return "";
  }

  // Checks the subtree at `node`, whose keys must lie after `*low` and no
  // later than `*high` where those are given.
  static void audit_node(const Tree& tree, const void* node, int level, bool is_root,
                         const int32_t* low, const int32_t* high, Audit& audit) {
    if (!audit.failure.empty()) return;
    const auto in_bounds = [&](int32_t key) {
      return (low == nullptr || less(*low, key)) && (high == nullptr || !less(*high, key));
    };
    if (level == 0) {
      const Leaf& leaf = *static_cast<const Leaf*>(node);
      ++audit.leaves;
      audit.entries += static_cast<size_t>(leaf.count);
      const Leaf* expected = audit.last_leaf == nullptr ? tree.first_ : audit.last_leaf->next;
      if (expected != &leaf) audit.failure = "the leaf chain skips or repeats a leaf";
      audit.last_leaf = &leaf;
      const int least = is_root ? 1 : tree.min_leaf();
      if (leaf.count < least || leaf.count > tree.leaf_slots_) {
        audit.failure = "a leaf's fill is off";
      }
      for (int i = 0; audit.failure.empty() && i < kLeafSlots; ++i) {
        if (i >= leaf.count) {
          if (leaf.keys[i] != kPad) audit.failure = "a leaf's free slot is not padded";
        } else if (!in_bounds(leaf.keys[i])) {
          audit.failure = "a leaf key is outside its separators";
        } else if (i > 0 && !less(leaf.keys[i - 1], leaf.keys[i])) {
          audit.failure = "a leaf's keys are out of order";
        }
      }
      return;
    }
    const Inner& inner = *static_cast<const Inner*>(node);
    ++audit.inners;
    const int least = is_root ? 2 : tree.min_children();
    if (inner.count + 1 < least || inner.count > tree.inner_slots_) {
      audit.failure = "an inner node's fill is off";
      return;
    }
    for (int i = 0; audit.failure.empty() && i < kInnerSlots; ++i) {
      if (i >= inner.count) {
        if (inner.keys[i] != kPad) audit.failure = "an inner node's free slot is not padded";
      } else if (!in_bounds(inner.keys[i])) {
        audit.failure = "a separator is outside its parent's separators";
      } else if (i > 0 && !less(inner.keys[i - 1], inner.keys[i])) {
        audit.failure = "separators are out of order";
      }
    }
    for (int i = 0; i <= inner.count; ++i) {
      audit_node(tree, inner.children[i], level - 1, false, i == 0 ? low : &inner.keys[i - 1],
                 i == inner.count ? high : &inner.keys[i], audit);
    }
  }
};

#endif  // MATCHER_BOOK_LEVEL_TREE_CHECK_H_
