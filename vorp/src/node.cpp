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
  while (n->parent) n = n->parent;
  return n;
}

size_t Node::size() const {
  size_t sz = pageHeaderSize;
  for (const Inode& in : inodes) sz += pageElementSize() + in.key.size() + in.value.size();
  return sz;
}

bool Node::sizeLessThan(size_t v) const {
  size_t sz = pageHeaderSize;
  for (const Inode& in : inodes) {
    sz += pageElementSize() + in.key.size() + in.value.size();
    if (sz >= v) return false;
  }
  return true;
}

size_t Node::pageElementSize() const { return isLeaf ? leafPageElementSize : branchPageElementSize; }

Node* Node::childAt(size_t index) {
  if (isLeaf) fatal("invalid childAt(" + std::to_string(index) + ") on a leaf node");
  if (index >= inodes.size())
    fatal("childAt(" + std::to_string(index) + ") beyond the " + std::to_string(inodes.size()) + " entries of page " +
          std::to_string(pgid));
  Node* child = bucket->node(inodes[index].pgid, this);
  // A damaged file can name a node's own page, or one above it, as its child.
  for (const Node* n = this; n; n = n->parent) {
    if (n == child) fatal("page " + std::to_string(child->pgid) + ": branch names a page above it as its child");
  }
  return child;
}

size_t Node::childIndex(const Node* child) const { return search(child->key); }

Node* Node::nextSibling() {
  if (!parent) return nullptr;
  size_t i = parent->childIndex(this);
  if (i + 1 >= parent->numChildren()) return nullptr;
  return parent->childAt(i + 1);
}

Node* Node::prevSibling() {
  if (!parent) return nullptr;
  size_t i = parent->childIndex(this);
  if (i == 0) return nullptr;
  return parent->childAt(i - 1);
}

size_t Node::search(Bytes k) const { return inodes.lowerBound(k); }

void Node::put(Bytes oldKey, Bytes newKey, Bytes value, vorp::pgid id, uint32_t flags) {
  putAt(search(oldKey), oldKey, newKey, value, id, flags);
}

void Node::putAt(size_t index, Bytes oldKey, Bytes newKey, Bytes value, vorp::pgid id, uint32_t flags) {
  const vorp::pgid mark = bucket->tx->meta().pgid;
  if (id >= mark)
    fatal("pgid (" + std::to_string(id) + ") above high water mark (" + std::to_string(mark) + ")");
  if (oldKey.empty()) fatal("put: zero-length old key");
  if (newKey.empty()) fatal("put: zero-length new key");
  assertThat(index <= inodes.size(), "put: position beyond the entries");
  if (index == inodes.size() || inodes[index].key.compare(oldKey) != 0) inodes.insert(inodes.begin() + index, Inode{});
  Inode& in = inodes[index];
  in.flags = flags;
  in.key = newKey;
  in.value = value;
  in.pgid = id;
  assertThat(!in.key.empty(), "put: zero-length inode key");
}

void Node::del(Bytes k) {
  const size_t index = search(k);
  if (index == inodes.size() || inodes[index].key.compare(k) != 0) return;
  inodes.erase(inodes.begin() + index);
  unbalanced_ = true;
}

void Node::read(Page p) {
  pgid = p.id();
  isLeaf = p.isLeaf();
  const size_t c = p.count();
  inodes.clear();
  // Room for some inserts before the first reallocation.
  inodes.reserve(c + c / 4 + 4);
  for (size_t i = 0; i < c; ++i) {
    Inode in;
    if (isLeaf) {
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
    inodes.push_back(in);
  }
  if (!inodes.empty()) {
    key = inodes[0].key;
    assertThat(!key.empty(), "read: zero-length node key");
  } else {
    key = Bytes();
  }
}

void Node::write(MutPage p) const {
  p.setFlags(p.flags() | (isLeaf ? leafPageFlag : branchPageFlag));
  const size_t n = inodes.size();
  if (n > maxPageElements)
    fatal("inode overflow: " + std::to_string(n) + " (pgid=" + std::to_string(p.id()) + ")");
  p.setCount(uint16_t(n));
  if (n == 0) return;
  assertThat(size() <= p.len(), "write: node larger than its page buffer");
  uint8_t* const base = p.data();
  size_t off = pageHeaderSize + n * pageElementSize();
  for (size_t i = 0; i < n; ++i) {
    const Inode& in = inodes[i];
    assertThat(!in.key.empty(), "write: zero-length inode key");
    uint8_t* e = base + pageHeaderSize + i * pageElementSize();
    const uint32_t pos = uint32_t(off - (pageHeaderSize + i * pageElementSize()));
    if (isLeaf) {
      store32(e, in.flags);
      store32(e + 4, pos);
      store32(e + 8, uint32_t(in.key.size()));
      store32(e + 12, uint32_t(in.value.size()));
    } else {
      store32(e, pos);
      store32(e + 4, uint32_t(in.key.size()));
      store64(e + 8, in.pgid);
      assertThat(in.pgid != p.id(), "write: circular dependency occurred");
    }
    std::memcpy(base + off, in.key.data(), in.key.size());
    off += in.key.size();
    if (in.value.size()) {
      std::memcpy(base + off, in.value.data(), in.value.size());
      off += in.value.size();
    }
  }
}

void Node::removeChild(const Node* target) {
  auto it = std::find(children.begin(), children.end(), target);
  if (it != children.end()) children.erase(it);
}

void Node::free() {
  if (pgid == 0) return;
  TxImpl& tx = *bucket->tx;
  tx.freePage(tx.page(pgid));
  pgid = 0;
}

bool nodesLess(const Node* a, const Node* b) { return a->inodes[0].key.compare(b->inodes[0].key) < 0; }

}  // namespace vorp
