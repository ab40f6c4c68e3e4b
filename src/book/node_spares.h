// NodeSpares: where a LevelTree's nodes of one kind come from and go back
// to, with a short list of freed ones kept for reuse. The tree has one for
// its leaves and one for its inner nodes.
//
// Ownership: nodes come from the NodePool given to the constructor, which
// must outlive the list, or from operator new without one, and go back the
// same way. The list owns its spares and frees them when destroyed; a node
// taken from it belongs to the caller until released. A spare is linked
// through the node's own set_spare_next(), so the list needs no memory of
// its own; a taken node holds whatever it last held, its link among it,
// until the taker clears it.
//
// Invariants: count() is the number of nodes on the list; after release()
// and trim() it is at most kKept, so memory follows the live nodes. Only
// reserve() allocates, and may run past kKept, so that an insertion holds
// every node it needs before it changes anything; a reservation that an
// allocation cuts short keeps what it made, for trim() to bring back under
// the bound.
#ifndef MATCHER_BOOK_NODE_SPARES_H_
#define MATCHER_BOOK_NODE_SPARES_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>

#include "book/node_pool.h"

template <typename Node, size_t kKept>
class NodeSpares {
  // The pool starts a node whose size is a whole number of lines on a line,
  // and any other on its grain, which must be all the node asks for.
  static_assert(alignof(Node) <= NodePool::kGrain || sizeof(Node) % NodePool::kLine == 0,
                "the pool cannot align such a node");
  // The tests' hands inside the list; defined in the tests alone.
  friend struct LevelTreeTestPeer;

 public:
  explicit NodeSpares(NodePool* pool) : pool_(pool) {}
  NodeSpares(const NodeSpares&) = delete;
  NodeSpares& operator=(const NodeSpares&) = delete;
  ~NodeSpares() { drop(); }

  size_t count() const { return count_; }

  // Makes nodes until `wanted` are spare. Throws std::bad_alloc.
  void reserve(size_t wanted) {
    while (count_ < wanted) push(make());
  }
  Node* take() {
    assert(count_ > 0);
    Node* node = list_;
    list_ = node->spare_next();
    --count_;
    return node;
  }
  // Keeps `node` for reuse, or frees it when kKept are kept already.
  void release(Node* node) {
    if (count_ >= kKept) {
      discard(node);
      return;
    }
    push(node);
  }
  // Spares beyond the bound, left by a reservation that an allocation cut
  // short.
  void trim() {
    while (count_ > kKept) discard(take());
  }
  void drop() {
    while (list_ != nullptr) {
      Node* next = list_->spare_next();
      discard(list_);
      list_ = next;
    }
    count_ = 0;
  }
  // Frees `node` outright: the spares never see it again.
  void discard(Node* node) {
    if (pool_ != nullptr) {
      pool_->deallocate(node, sizeof(Node));
    } else {
      delete node;
    }
  }
  bool pooled() const { return pool_ != nullptr; }

 private:
  Node* make() {
    if (pool_ == nullptr) return new Node;
    void* block = pool_->allocate(sizeof(Node));
    assert(reinterpret_cast<uintptr_t>(block) % alignof(Node) == 0);
    return new (block) Node;
  }
  void push(Node* node) {
    node->set_spare_next(list_);
    list_ = node;
    ++count_;
  }

  NodePool* pool_;
  Node* list_ = nullptr;  // the spare taken next, or nullptr
  size_t count_ = 0;
};

#endif  // MATCHER_BOOK_NODE_SPARES_H_
