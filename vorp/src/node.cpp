/*
 * Holds the entries of one tree page in memory, so that a write transaction can change them. read
 * fills the node from a page, put and del edit the entries, and write lays them out in a page
 * buffer. The entries must stay in key order, because search relies on it, and a node finds its
 * own place in its parent by searching there for key_. Keys and values are held as views; their
 * bytes are copied only in write.
 */
#include "node.h"

#include <algorithm>
#include <cstring>

#include "bucket.h"
#include "db.h"
#include "vorp/fatal.h"
#include "tx.h"

namespace vorp {

Node* Node::root() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

size_t Node::size() const {
  size_t sz = pageHeaderSize;
  for (const Inode& in : inodes_) sz += pageElementSize() + in.key.size() + in.value.size();
  return sz;
}

bool Node::sizeLessThan(size_t v) const {
  size_t sz = pageHeaderSize;
  for (const Inode& in : inodes_) {
    sz += pageElementSize() + in.key.size() + in.value.size();
    // Stops at the first entry that reaches v, so a big node is not walked to its end; a size
    // equal to v counts as not less.
    if (sz >= v) return false;
  }
  return true;
}

size_t Node::pageElementSize() const { return isLeaf_ ? leafPageElementSize : branchPageElementSize; }

Node* Node::childAt(size_t index) {
  if (isLeaf_) fatal("invalid childAt(" + std::to_string(index) + ") on a leaf node");
  if (index >= inodes_.size())
    fatal("childAt(" + std::to_string(index) + ") beyond the " + std::to_string(inodes_.size()) + " entries of page " +
          std::to_string(pgid_));
  Node* child = bucket_->node(inodes_[index].pgid, this);
  // A damaged file can name a node's own page, or one above it, as its child.
  for (const Node* n = this; n; n = n->parent_) {
    if (n == child) fatal("page " + std::to_string(child->pgid_) + ": branch names a page above it as its child");
  }
  return child;
}

void Node::attach(Node* child) {
  child->parent_ = this;
  children_.push_back(child);
}

// Uses the key the parent knows the child by, not the child's present first key, which edits may
// have changed.
size_t Node::childIndex(const Node* child) const { return search(child->key_); }

Node* Node::nextSibling() {
  if (!parent_) return nullptr;
  size_t i = parent_->childIndex(this);
  // Adding to i, rather than subtracting from the count, avoids unsigned wraparound when the
  // parent has no entries.
  if (i + 1 >= parent_->numChildren()) return nullptr;
  return parent_->childAt(i + 1);
}

Node* Node::prevSibling() {
  if (!parent_) return nullptr;
  size_t i = parent_->childIndex(this);
  if (i == 0) return nullptr;
  return parent_->childAt(i - 1);
}

size_t Node::search(Bytes k) const { return inodes_.lowerBound(k); }

void Node::put(Bytes oldKey, Bytes newKey, Bytes value, vorp::pgid id, uint32_t flags) {
  putAt(search(oldKey), oldKey, newKey, value, id, flags);
}

void Node::putAt(size_t index, Bytes oldKey, Bytes newKey, Bytes value, vorp::pgid id, uint32_t flags) {
  const vorp::pgid mark = bucket_->tx()->meta().pgid;
  if (id >= mark)
    fatal("pgid (" + std::to_string(id) + ") above high water mark (" + std::to_string(mark) + ")");
  if (oldKey.empty()) fatal("put: zero-length old key");
  if (newKey.empty()) fatal("put: zero-length new key");
  assertThat(index <= inodes_.size(), "put: position beyond the entries");
  // Without an exact match a blank entry is inserted; otherwise the match is overwritten. With
  // keys b and d, an old key c gives index 1, and d moves up. A new key that differs from the old
  // one renames the entry where it stands, as spill does in the parent, so it must still sort
  // between its neighbours.
  if (index == inodes_.size() || inodes_[index].key.compare(oldKey) != 0) inodes_.insert(inodes_.begin() + index, Inode{});
  Inode& in = inodes_[index];
  in.flags = flags;
  in.key = newKey;
  in.value = value;
  in.pgid = id;
  assertThat(!in.key.empty(), "put: zero-length inode key");
}

void Node::del(Bytes k) {
  const size_t index = search(k);
  if (index == inodes_.size() || inodes_[index].key.compare(k) != 0) return;
  inodes_.erase(inodes_.begin() + index);
  // Set only when an entry was really removed, so a missing key causes no rebalance. key_ stays as
  // it was even if the first entry went, since the parent still lists the node under it.
  unbalanced_ = true;
}

void Node::read(Page p) {
  pgid_ = p.id();
  isLeaf_ = p.isLeaf();
  const size_t c = p.count();
  inodes_.clear();
  // Room for some inserts before the first reallocation.
  inodes_.reserve(c + c / 4 + 4);
  for (size_t i = 0; i < c; ++i) {
    Inode in;
    if (isLeaf_) {
      LeafElem e = p.leafElement(i);
      in.flags = e.flags;
      in.key = e.key;
      in.value = e.value;
    } else {
      BranchElem e = p.branchElement(i);
      in.pgid = e.id;
      in.key = e.key;
    }
    assertThat(!in.key.empty(), "read: zero-length inode key");
    inodes_.push_back(in);
  }
  if (!inodes_.empty()) {
    key_ = inodes_[0].key;
    assertThat(!key_.empty(), "read: zero-length node key");
  } else {
    key_ = Bytes();
  }
}

// Must pick the same values as write: spill passes this sum to the allocation, and write checks
// its buffer against the size without them.
size_t Node::outsideBytes() const {
  size_t n = 0;
  for (const Inode& in : inodes_)
    if (in.value.size() >= outsideValueBytes) n += in.value.size();
  return n;
}

void Node::write(MutPage p, OutsideList* outside) const {
  p.setFlags(p.flags() | (isLeaf_ ? leafPageFlag : branchPageFlag));
  const size_t n = inodes_.size();
  // The page stores its count in 16 bits, so a larger number would be cut short.
  if (n > maxPageElements)
    fatal("inode overflow: " + std::to_string(n) + " (pgid=" + std::to_string(p.id()) + ")");
  p.setCount(uint16_t(n));
  if (n == 0) return;
  assertThat(size() - (outside ? outsideBytes() : 0) <= p.len(),
             "write: node larger than its page buffer");
  uint8_t* const base = p.data();
  size_t off = pageHeaderSize + n * pageElementSize();  // in the page
  size_t left = 0;                                      // bytes left out before off
  for (size_t i = 0; i < n; ++i) {
    const Inode& in = inodes_[i];
    assertThat(!in.key.empty(), "write: zero-length inode key");
    uint8_t* e = base + pageHeaderSize + i * pageElementSize();
    // Positions count from the element itself, not from the page start. With a 16-byte header and
    // two 16-byte elements, data starts at 48, so the first element stores 32. If its key and
    // value take 8 bytes, the second, at 32, stores 56 - 32 = 24.
    const uint32_t pos = uint32_t(off - (pageHeaderSize + i * pageElementSize()));
    if (isLeaf_) {
      store32(e, in.flags);
      store32(e + 4, pos);
      store32(e + 8, uint32_t(in.key.size()));
      store32(e + 12, uint32_t(in.value.size()));
    } else {
      store32(e, pos);
      store32(e + 4, uint32_t(in.key.size()));
      store64(e + 8, in.pgid);
      // A branch naming its own page would send a descent round in a loop.
      assertThat(in.pgid != p.id(), "write: circular dependency occurred");
    }
    std::memcpy(base + off - left, in.key.data(), in.key.size());
    off += in.key.size();
    if (outside && in.value.size() >= outsideValueBytes) {
      // off follows the full page and off - left the shortened buffer. If a 100000-byte value
      // falls at 51, it is listed at 51 and left becomes 100000; the next key has off 100051 but
      // is copied to 51. The element positions still describe the full page.
      outside->push_back({off - left, in.value});
      left += in.value.size();
    } else if (in.value.size()) {
      std::memcpy(base + off - left, in.value.data(), in.value.size());
    }
    off += in.value.size();
  }
}

// Drops only the link to the node in memory; the entry naming its page stays until del removes it.
void Node::removeChild(const Node* target) {
  auto it = std::find(children_.begin(), children_.end(), target);
  if (it != children_.end()) children_.erase(it);
}

void Node::free() {
  if (pgid_ == 0) return;
  TxImpl& tx = *bucket_->tx();
  tx.freePage(tx.page(pgid_));
  // Makes a second call do nothing. The id is lost here, so rebalance calls forgetNode with it
  // first.
  pgid_ = 0;
}

bool nodesLess(const Node* a, const Node* b) { return a->inodes()[0].key.compare(b->inodes()[0].key) < 0; }

}  // namespace vorp
