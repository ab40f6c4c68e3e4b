// LevelTreeTestPeer: the tests' hands inside a LevelTree, so that a test can
// give a tree a shape no sequence of operations leaves, or break one field,
// and see check() name the fault. Nothing in the program uses it.
#ifndef MATCHER_TESTS_LEVEL_TREE_PEER_H_
#define MATCHER_TESTS_LEVEL_TREE_PEER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "book/level_tree.h"

// A node for LevelTreeTestPeer::build(): a leaf's keys, or an inner node's
// children, whose separators build() works out.
struct TreeShape {
  std::vector<int32_t> keys;        // a leaf's, in the order they are to lie
  std::vector<TreeShape> children;  // an inner node's; none for a leaf
};

struct LevelTreeTestPeer {
  // Gives the empty `tree` the nodes of `shape`, taken through the tree's own
  // node supply, so that it frees them as it frees any: each separator the
  // last key under its child, the leaves chained in order, the size and node
  // counts those of the shape. False, with nothing built, when the tree is
  // not empty or no node could hold the shape: leaves at different depths,
  // a node with more entries or children than its arrays hold, or an inner
  // node's leaf with no last key to separate by.
  template <typename Value, typename Compare, int kLeaf, int kInner>
  static bool build(LevelTree<Value, Compare, kLeaf, kInner>& tree, const TreeShape& shape) {
    const int height = depth<kLeaf, kInner>(shape, true);
    if (height < 0 || tree.root_ != nullptr) return false;
    typename LevelTree<Value, Compare, kLeaf, kInner>::Leaf* last = nullptr;
    tree.root_ = make(tree, shape, last);
    tree.height_ = height;
    return true;
  }

  template <typename Tree>
  static size_t& size(Tree& tree) {
    return tree.size_;
  }
  template <typename Tree>
  static int& height(Tree& tree) {
    return tree.height_;
  }
  template <typename Tree>
  static size_t& live_leaves(Tree& tree) {
    return tree.live_leaves_;
  }
  template <typename Tree>
  static size_t& live_inners(Tree& tree) {
    return tree.live_inners_;
  }
  template <typename Tree>
  static auto*& first(Tree& tree) {
    return tree.first_;
  }
  // The `n`th leaf along the chain, counted from the first.
  template <typename Tree>
  static auto* leaf(Tree& tree, int n) {
    auto* leaf = tree.first_;
    for (; n > 0; --n) leaf = leaf->next;
    return leaf;
  }
  // The inner node reached from the root through the children `path` names.
  template <typename Tree>
  static auto* inner(Tree& tree, std::initializer_list<int> path) {
    using Inner = typename Tree::Inner;
    auto* node = static_cast<Inner*>(tree.root_);
    for (const int child : path) node = static_cast<Inner*>(node->children[child]);
    return node;
  }
  // Makes the tree keep at least `leaves` and `inners` spare nodes.
  template <typename Tree>
  static void reserve(Tree& tree, size_t leaves, size_t inners) {
    tree.reserve(leaves, inners);
  }
  // A spare leaf, made if the tree keeps none.
  template <typename Tree>
  static auto* spare_leaf(Tree& tree) {
    tree.reserve(1, 0);
    return tree.leaf_spares_.list_;
  }

 private:
  // The inner levels above the leaves of `shape`, or -1 if no tree holds it.
  template <int kLeaf, int kInner>
  static int depth(const TreeShape& shape, bool root) {
    if (shape.children.empty()) {
      const bool fits = shape.keys.size() <= static_cast<size_t>(kLeaf);
      return fits && (root || !shape.keys.empty()) ? 0 : -1;
    }
    if (!shape.keys.empty() || shape.children.size() > static_cast<size_t>(kInner) + 1) return -1;
    const int below = depth<kLeaf, kInner>(shape.children.front(), false);
    for (const TreeShape& child : shape.children) {
      if (below < 0 || depth<kLeaf, kInner>(child, false) != below) return -1;
    }
    return below + 1;
  }

  // The node of `shape`; `last` is the last leaf made so far, which the
  // chain goes on from.
  template <typename Tree, typename Leaf>
  static void* make(Tree& tree, const TreeShape& shape, Leaf*& last) {
    if (shape.children.empty()) {
      tree.reserve(1, 0);
      Leaf* leaf = tree.take_leaf();
      for (size_t i = 0; i < shape.keys.size(); ++i) leaf->keys[i] = shape.keys[i];
      leaf->count = static_cast<int>(shape.keys.size());
      tree.size_ += shape.keys.size();
      (last == nullptr ? tree.first_ : last->next) = leaf;
      last = leaf;
      return leaf;
    }
    tree.reserve(0, 1);
    auto* inner = tree.take_inner();
    int child = 0;
    for (const TreeShape& below : shape.children) {
      if (child > 0) {
        // The child made before ends with the leaf made last.
        if (last == nullptr) std::abort();
        inner->keys[child - 1] = last->keys[last->count - 1];
      }
      inner->children[child++] = make(tree, below, last);
    }
    inner->count = child - 1;
    return inner;
  }
};

#endif  // MATCHER_TESTS_LEVEL_TREE_PEER_H_
