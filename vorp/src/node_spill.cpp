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

Bytes firstKey(const Node* n) { return n->inodes().empty() ? Bytes() : n->inodes().front().key; }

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
  double fill = std::clamp(n.bucket()->FillPercent, 0.1, 1.0);
  return static_cast<size_t>(static_cast<double>(pageSize) * fill);
}

}  // namespace

void Node::adoptChildren(const Inodes& entries) {
  if (isLeaf_) return;  // leaf entries name no pages
  for (const Inode& in : entries) {
    Node* child = bucket_->cachedNode(in.pgid);
    if (!child) continue;
    if (child->parent_) child->parent_->removeChild(child);
    attach(child);
  }
}

std::pair<size_t, size_t> Node::splitIndex(size_t threshold) const {
  return cutIndex(inodes_, 0, threshold);
}

Node* Node::newSibling() {
  TxImpl* tx = bucket_->tx();
  if (!parent_) tx->newNode(bucket_, false)->attach(this);
  Node* next = tx->newNode(bucket_, isLeaf_);
  parent_->attach(next);
  return next;
}

void Node::moveEntriesTo(size_t first, size_t last, Node* to) {
  to->inodes_.reserve(to->inodes_.size() + (last - first));
  for (size_t i = first; i < last; i++) to->inodes_.push_back(std::move(inodes_[i]));
}

std::pair<Node*, Node*> Node::splitTwo(size_t pageSize) {
  if (inodes_.size() <= 2 * minKeysPerPage || sizeLessThan(pageSize)) return {this, nullptr};
  size_t index = splitIndex(splitThreshold(*this, pageSize)).first;
  Node* next = newSibling();
  moveEntriesTo(index, inodes_.size(), next);
  inodes_.resize(index);
  return {this, next};
}

std::vector<Node*> Node::split(size_t pageSize) {
  // The cuts repeated splitTwo would make: each piece is split off the rest while the rest
  // has more than 2 × minKeysPerPage entries and does not fit in a page.
  std::vector<size_t> cuts;
  size_t threshold = splitThreshold(*this, pageSize);
  size_t rest = size();  // serialised size of entries [start, end)
  for (size_t start = 0; inodes_.size() - start > 2 * minKeysPerPage && rest >= pageSize;) {
    size_t index = cutIndex(inodes_, start, threshold).first;
    for (size_t i = 0; i < index; i++) rest -= entrySize(inodes_[start + i]);
    start += index;
    cuts.push_back(start);
  }

  std::vector<Node*> pieces;
  pieces.reserve(cuts.size() + 1);
  pieces.push_back(this);
  for (size_t k = 0; k < cuts.size(); k++) pieces.push_back(newSibling());
  // The ranges move from the last one back, each leaving this node before the next moves:
  // the entries are never held twice.
  for (size_t k = cuts.size(); k-- > 0;) {
    moveEntriesTo(cuts[k], inodes_.size(), pieces[k + 1]);
    inodes_.resize(cuts[k]);
  }
  return pieces;
}

Error Node::spill() {
  if (spilled_) return {};
  TxImpl* tx = bucket_->tx();

  // Children are usually already in key order; sort only when they are not.
  if (!std::is_sorted(children_.begin(), children_.end(), firstKeyLess))
    std::sort(children_.begin(), children_.end(), firstKeyLess);
  // A child that splits appends its new siblings here, so the length is read each time.
  for (size_t i = 0; i < children_.size(); i++) {
    if (Error err = children_[i]->spill()) return err;
  }
  children_.clear();

  size_t pageSize = tx->pageSize();
  for (Node* piece : split(pageSize)) {
    piece->free();
    // Long values go to the file from where they lie, not through the page buffer.
    auto [p, err] = tx->allocate(piece->size() / pageSize + 1, piece->outsideBytes());
    if (err) return err;
    if (p.id() >= tx->meta().pgid) {
      fatal("pgid (" + std::to_string(p.id()) + ") above high water mark (" +
            std::to_string(tx->meta().pgid) + ")");
    }
    piece->pgid_ = p.id();
    OutsideList outside;
    piece->write(p, &outside);
    piece->spilled_ = true;

    // Read the keys only now: the allocation may have remapped and detached them.
    if (piece->parent_) {
      Bytes first = firstKey(piece);
      Bytes oldKey = piece->key_.present() ? piece->key_ : first;
      piece->parent_->put(oldKey, first, Bytes(), piece->pgid_, 0);
      piece->key_ = first;
      assertThat(!piece->key_.empty(), "spill: zero-length node key");
    }
    // The page holds the entries now, and nothing reads a spilled node's entries again.
    piece->inodes_.clear();
    if (Error err = tx->filled(piece->pgid_, std::move(outside))) return err;
  }

  // A parent made by a split has no page yet and nothing else would write it.
  if (parent_ && parent_->pgid_ == 0) {
    children_.clear();
    return parent_->spill();
  }
  return {};
}

void Node::rebalance() {
  if (!unbalanced_) return;
  unbalanced_ = false;

  if (size() > bucket_->tx()->pageSize() / 4 && inodes_.size() > minKeys()) return;

  if (!parent_) {
    // A root branch with a single child is replaced by that child: the tree loses a level.
    if (!isLeaf_ && inodes_.size() == 1) {
      Node* child = bucket_->node(inodes_.front().pgid, this);
      isLeaf_ = child->isLeaf_;
      inodes_ = std::move(child->inodes_);
      children_ = std::move(child->children_);
      child->inodes_.clear();
      child->children_.clear();
      if (!isLeaf_) {
        for (const Inode& in : inodes_) {
          if (Node* n = bucket_->cachedNode(in.pgid)) n->parent_ = this;
        }
      }
      child->parent_ = nullptr;
      bucket_->forgetNode(child->pgid_);
      child->free();
    }
    return;
  }

  if (inodes_.empty()) {
    parent_->del(key_);
    parent_->removeChild(this);
    bucket_->forgetNode(pgid_);
    free();
    parent_->rebalance();
    return;
  }

  assertThat(parent_->numChildren() > 1, "parent must have at least 2 children");

  if (parent_->childIndex(this) == 0) {
    // The first child takes in its right neighbour.
    Node* target = nextSibling();
    adoptChildren(target->inodes_);
    inodes_.insert(inodes_.end(), target->inodes_.begin(), target->inodes_.end());
    parent_->del(target->key_);
    parent_->removeChild(target);
    bucket_->forgetNode(target->pgid_);
    target->free();
  } else {
    // Any other child goes into its left neighbour.
    Node* target = prevSibling();
    target->adoptChildren(inodes_);
    target->inodes_.insert(target->inodes_.end(), inodes_.begin(), inodes_.end());
    parent_->del(key_);
    parent_->removeChild(this);
    bucket_->forgetNode(pgid_);
    free();
  }

  parent_->rebalance();
}

void Node::dereference() {
  TxImpl* tx = bucket_->tx();
  if (key_.present()) {
    key_ = tx->detach(key_);
    assertThat(pgid_ == 0 || !key_.empty(), "dereference: zero-length node key on existing node");
  }
  for (Inode& in : inodes_) {
    in.key = tx->detach(in.key);
    assertThat(!in.key.empty(), "dereference: zero-length inode key");
    in.value = tx->detach(in.value);
  }
  for (Node* child : children_) child->dereference();
}

}  // namespace vorp
