// The in-memory, changeable form of one branch or leaf page of one bucket. Nodes exist only
// in write transactions; the transaction owns them (TxImpl::newNode) and drops them when it ends.
// Keys and values are views into the map, into a page buffer of the transaction, or into the
// transaction's arena.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vorp/bytes.h"
#include "vorp/errors.h"
#include "inodes.h"
#include "page.h"

namespace vorp {

class BucketImpl;

class Node {
 public:
  Node(BucketImpl* b, bool leaf) : bucket_(b), isLeaf_(leaf) {}

  // --- what it is
  BucketImpl* bucket() const { return bucket_; }
  bool isLeaf() const { return isLeaf_; }
  // The first key it had when placed under its parent, which names it there (absent: a new
  // root, or not yet placed).
  Bytes key() const { return key_; }
  // Its page; 0: none yet, or freed.
  vorp::pgid pgid() const { return pgid_; }
  Node* parent() const { return parent_; }
  // The children materialised below it (a branch), in no set order until a spill sorts them.
  const std::vector<Node*>& children() const { return children_; }
  const Inodes& inodes() const { return inodes_; }
  // Makes child, which has no parent, a child of this node.
  void attach(Node* child);

  // --- navigation and sizes
  Node* root();
  size_t size() const;
  bool sizeLessThan(size_t v) const;
  size_t pageElementSize() const;
  size_t minKeys() const { return isLeaf_ ? 1 : 2; }
  size_t numChildren() const { return inodes_.size(); }
  Node* childAt(size_t index);
  size_t childIndex(const Node* child) const;
  Node* nextSibling();
  Node* prevSibling();

  // --- entries
  // Inserts or replaces the entry under oldKey. The views are stored as passed.
  void put(Bytes oldKey, Bytes newKey, Bytes value, vorp::pgid pgid, uint32_t flags);
  // The same for a caller that already holds search(oldKey) (a cursor positioned on it).
  void putAt(size_t index, Bytes oldKey, Bytes newKey, Bytes value, vorp::pgid pgid, uint32_t flags);
  void del(Bytes key);
  // Position search: smallest index whose key is >= key, or the number of entries.
  size_t search(Bytes key) const;
  // A builder's (the compacted copy): appends an entry after the last one, whose key it
  // follows; drops every entry.
  void append(const Inode& in) { inodes_.push_back(in); }
  void clearEntries() { inodes_.clear(); }

  // --- pages
  // Values of at least this many bytes may be written from where they lie (OutsideBytes).
  static constexpr size_t outsideValueBytes = 64 << 10;
  void read(Page p);
  // Writes the node into p. With outside, the values of at least outsideValueBytes are left
  // out of p and listed there instead, in order, at their offsets in p: p is then shorter
  // by outsideBytes(), and the page is p's bytes with the listed ones in between.
  void write(MutPage p, OutsideList* outside = nullptr) const;
  // The bytes of the values write leaves out.
  size_t outsideBytes() const;
  void removeChild(const Node* target);
  // Gives this node's page to the free-page list and forgets it.
  void free();

  // --- split, spill, rebalance (node_spill.cpp)
  std::vector<Node*> split(size_t pageSize);
  std::pair<Node*, Node*> splitTwo(size_t pageSize);
  std::pair<size_t, size_t> splitIndex(size_t threshold) const;
  Error spill();
  void rebalance();
  void dereference();

  // True once a deletion left the node for rebalance to look at.
  bool unbalanced() const { return unbalanced_; }

 private:
  // A new sibling under this node's parent, which is made first when this node is a root.
  // The new parent is not cached: nothing reads it from a page.
  Node* newSibling();
  // Moves entries [first, last) to the end of to, sized once.
  void moveEntriesTo(size_t first, size_t last, Node* to);
  // Takes each branch entry's materialised child from its old parent.
  void adoptChildren(const Inodes& entries);

  BucketImpl* bucket_;
  bool isLeaf_;
  Bytes key_;
  vorp::pgid pgid_ = 0;
  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  Inodes inodes_;
  bool unbalanced_ = false;
  bool spilled_ = false;  // written to pages in this spill; spill does nothing more
};

// Order of sibling nodes by first entry key (both must have entries).
bool nodesLess(const Node* a, const Node* b);

}  // namespace vorp
