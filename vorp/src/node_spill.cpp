// Split, spill, rebalance and detaching of nodes: the commit-time half of the node.
//
// Splitting finds every cut first and then moves each range of entries once, so a node
// of n entries splits in O(n) however many pieces it gives.
#include <algorithm>
#include <string>

#include "bucket.h"
#include "db.h"
#include "vorp/fatal.h"
#include "node.h"
#include "tx.h"

namespace vorp {

namespace {

// A node is split only above 2 × minKeysPerPage entries; its first piece keeps at least
// minKeysPerPage of them.
constexpr size_t minKeysPerPage = 2;

size_t entrySize(const Inode& in) { return leafPageElementSize + in.key.size() + in.value.size(); }

Bytes firstKey(const Node* n) { return n->inodes.empty() ? Bytes() : n->inodes.front().key; }

// Sibling order by first key. Unlike nodesLess it takes an empty node, which only a damaged
// file gives (a page without entries below a branch); such a node then stops the spill
// with a message where its key is put into the parent.
bool firstKeyLess(const Node* a, const Node* b) { return firstKey(a).compare(firstKey(b)) < 0; }

// Where to end the first piece of the entries from start on: at least minKeysPerPage
// entries, then as many as fit within threshold, and never later than 3 entries before the
// end. Returns the index relative to start and the size the walk reached.
template <typename Entries>
std::pair<size_t, size_t> cutIndex(const Entries& entries, size_t start, size_t threshold) {
  size_t sz = pageHeaderSize;
  size_t index = 0;
  size_t n = entries.size() - start;
  for (size_t i = 0; i + minKeysPerPage < n; i++) {
    index = i;
    size_t elsize = entrySize(entries[start + i]);
    if (i >= minKeysPerPage && sz + elsize > threshold) break;
    sz += elsize;
  }
  return {index, sz};
}

// The bucket's fill factor, clamped to [0.1, 1.0], applied to a page.
size_t splitThreshold(const Node& n, size_t pageSize) {
  double fill = std::clamp(n.bucket->FillPercent, 0.1, 1.0);
  return static_cast<size_t>(static_cast<double>(pageSize) * fill);
}

// Gives each branch entry's materialised child to `to`, taking it from its old parent.
void adoptChildren(Node* to, const decltype(Node::inodes)& entries) {
  if (to->isLeaf) return;  // leaf entries name no pages
  for (const Inode& in : entries) {
    Node* child = to->bucket->cachedNode(in.pgid);
    if (!child) continue;
    if (child->parent) child->parent->removeChild(child);
    child->parent = to;
    to->children.push_back(child);
  }
}

}  // namespace

std::pair<size_t, size_t> Node::splitIndex(size_t threshold) const {
  return cutIndex(inodes, 0, threshold);
}

// A new sibling of this node under its parent, which is made first when this node is a
// root. The new parent is not cached: nothing reads it from a page.
static Node* newSibling(Node* n) {
  TxImpl* tx = n->bucket->tx;
  if (!n->parent) {
    n->parent = tx->newNode(n->bucket, false);
    n->parent->children.push_back(n);
  }
  Node* next = tx->newNode(n->bucket, n->isLeaf);
  next->parent = n->parent;
  n->parent->children.push_back(next);
  return next;
}

// Moves entries [first, last) of `from` to the end of `to`, sized once.
static void moveEntries(Node* from, size_t first, size_t last, Node* to) {
  to->inodes.reserve(to->inodes.size() + (last - first));
  for (size_t i = first; i < last; i++) to->inodes.push_back(std::move(from->inodes[i]));
}

std::pair<Node*, Node*> Node::splitTwo(size_t pageSize) {
  if (inodes.size() <= 2 * minKeysPerPage || sizeLessThan(pageSize)) return {this, nullptr};
  size_t index = splitIndex(splitThreshold(*this, pageSize)).first;
  Node* next = newSibling(this);
  moveEntries(this, index, inodes.size(), next);
  inodes.resize(index);
  return {this, next};
}

std::vector<Node*> Node::split(size_t pageSize) {
  // The cuts repeated splitTwo would make: each piece is split off the rest while the rest
  // has more than 2 × minKeysPerPage entries and does not fit in a page.
  std::vector<size_t> cuts;
  size_t threshold = splitThreshold(*this, pageSize);
  size_t rest = size();  // serialised size of entries [start, end)
  for (size_t start = 0; inodes.size() - start > 2 * minKeysPerPage && rest >= pageSize;) {
    size_t index = cutIndex(inodes, start, threshold).first;
    for (size_t i = 0; i < index; i++) rest -= entrySize(inodes[start + i]);
    start += index;
    cuts.push_back(start);
  }

  std::vector<Node*> pieces;
  pieces.reserve(cuts.size() + 1);
  pieces.push_back(this);
  for (size_t k = 0; k < cuts.size(); k++) pieces.push_back(newSibling(this));
  // The ranges move from the last one back, each leaving this node before the next moves:
  // the entries are never held twice.
  for (size_t k = cuts.size(); k-- > 0;) {
    moveEntries(this, cuts[k], inodes.size(), pieces[k + 1]);
    inodes.resize(cuts[k]);
  }
  return pieces;
}

Error Node::spill() {
  if (spilled_) return {};
  TxImpl* tx = bucket->tx;

  // Children are usually already in key order; sort only when they are not.
  if (!std::is_sorted(children.begin(), children.end(), firstKeyLess))
    std::sort(children.begin(), children.end(), firstKeyLess);
  // A child that splits appends its new siblings here, so the length is read each time.
  for (size_t i = 0; i < children.size(); i++) {
    if (Error err = children[i]->spill()) return err;
  }
  children.clear();

  size_t pageSize = tx->pageSize();
  for (Node* piece : split(pageSize)) {
    piece->free();
    auto [p, err] = tx->allocate(piece->size() / pageSize + 1);
    if (err) return err;
    if (p.id() >= tx->meta().pgid) {
      fatal("pgid (" + std::to_string(p.id()) + ") above high water mark (" +
            std::to_string(tx->meta().pgid) + ")");
    }
    piece->pgid = p.id();
    piece->write(p);
    piece->spilled_ = true;

    // Read the keys only now: the allocation may have remapped and detached them.
    if (piece->parent) {
      Bytes first = firstKey(piece);
      Bytes oldKey = piece->key.present() ? piece->key : first;
      piece->parent->put(oldKey, first, Bytes(), piece->pgid, 0);
      piece->key = first;
      assertThat(!piece->key.empty(), "spill: zero-length node key");
    }
    // The page holds the entries now, and nothing reads a spilled node's entries again.
    piece->inodes.clear();
    if (Error err = tx->filled(piece->pgid)) return err;
  }

  // A parent made by a split has no page yet and nothing else would write it.
  if (parent && parent->pgid == 0) {
    children.clear();
    return parent->spill();
  }
  return {};
}

void Node::rebalance() {
  if (!unbalanced_) return;
  unbalanced_ = false;

  if (size() > bucket->tx->pageSize() / 4 && inodes.size() > minKeys()) return;

  if (!parent) {
    // A root branch with a single child is replaced by that child: the tree loses a level.
    if (!isLeaf && inodes.size() == 1) {
      Node* child = bucket->node(inodes.front().pgid, this);
      isLeaf = child->isLeaf;
      inodes = std::move(child->inodes);
      children = std::move(child->children);
      child->inodes.clear();
      child->children.clear();
      if (!isLeaf) {
        for (const Inode& in : inodes) {
          if (Node* n = bucket->cachedNode(in.pgid)) n->parent = this;
        }
      }
      child->parent = nullptr;
      bucket->forgetNode(child->pgid);
      child->free();
    }
    return;
  }

  if (inodes.empty()) {
    parent->del(key);
    parent->removeChild(this);
    bucket->forgetNode(pgid);
    free();
    parent->rebalance();
    return;
  }

  assertThat(parent->numChildren() > 1, "parent must have at least 2 children");

  if (parent->childIndex(this) == 0) {
    // The first child takes in its right neighbour.
    Node* target = nextSibling();
    adoptChildren(this, target->inodes);
    inodes.insert(inodes.end(), target->inodes.begin(), target->inodes.end());
    parent->del(target->key);
    parent->removeChild(target);
    bucket->forgetNode(target->pgid);
    target->free();
  } else {
    // Any other child goes into its left neighbour.
    Node* target = prevSibling();
    adoptChildren(target, inodes);
    target->inodes.insert(target->inodes.end(), inodes.begin(), inodes.end());
    parent->del(key);
    parent->removeChild(this);
    bucket->forgetNode(pgid);
    free();
  }

  parent->rebalance();
}

void Node::dereference() {
  TxImpl* tx = bucket->tx;
  if (key.present()) {
    key = tx->detach(key);
    assertThat(pgid == 0 || !key.empty(), "dereference: zero-length node key on existing node");
  }
  for (Inode& in : inodes) {
    in.key = tx->detach(in.key);
    assertThat(!in.key.empty(), "dereference: zero-length inode key");
    in.value = tx->detach(in.value);
  }
  for (Node* child : children) child->dereference();
}

}  // namespace vorp
