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
  Node(BucketImpl* b, bool leaf) : bucket(b), isLeaf(leaf) {}

  // --- navigation and sizes
  Node* root();
  size_t size() const;
  bool sizeLessThan(size_t v) const;
  size_t pageElementSize() const;
  size_t minKeys() const { return isLeaf ? 1 : 2; }
  size_t numChildren() const { return inodes.size(); }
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

  // --- pages
  void read(Page p);
  void write(MutPage p) const;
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

  BucketImpl* bucket;
  bool isLeaf;
  Bytes key;
  vorp::pgid pgid = 0;
  Node* parent = nullptr;
  std::vector<Node*> children;
  Inodes inodes;

 private:
  bool unbalanced_ = false;
  bool spilled_ = false;  // written to pages in this spill; spill does nothing more
};

// Order of sibling nodes by first entry key (both must have entries).
bool nodesLess(const Node* a, const Node* b);

}  // namespace vorp
