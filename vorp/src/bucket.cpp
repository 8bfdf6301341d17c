#include "bucket.h"

#include <cstdint>

#include "cursor.h"
#include "db.h"
#include "vorp/fatal.h"
#include "node.h"
#include "tx.h"

namespace vorp {

BucketImpl::BucketImpl(TxImpl* t, const BucketHeader& header) : header_(header), tx_(t) {}

bool BucketImpl::Writable() const { return tx_->Writable(); }

CursorImpl BucketImpl::Cursor() const { return CursorImpl(this); }

size_t BucketImpl::maxInlineBucketSize() const { return tx_->pageSize() / 4; }

BucketImpl* BucketImpl::Nested(Bytes name) {
  if (tx_->Writable()) {
    auto it = buckets_.find(name.view());
    if (it != buckets_.end()) return it->second;
  }
  CursorImpl c(this);
  CursorImpl::KeyValue kv = c.seek(name);
  if (kv.key.absent() || !kv.key.sameBytes(name) || !(kv.flags & bucketLeafFlag)) return nullptr;
  BucketImpl* child = openBucket(kv.value);
  if (tx_->Writable()) buckets_.emplace(name.str(), child);
  return child;
}

BucketImpl* BucketImpl::openBucket(Bytes value) {
  BucketImpl* child = tx_->newBucket();
  const bool unaligned = brokenUnaligned && (reinterpret_cast<uintptr_t>(value.data()) & 3) != 0;
  // The writer keeps its own copy: the value may sit in the map, which a remap replaces, or
  // in a node entry that a later put replaces.
  if (unaligned || tx_->Writable()) value = tx_->copy(value);
  if (value.size() < bucketHeaderSize)
    fatal("bucket value of " + std::to_string(value.size()) + " bytes is shorter than its header");
  child->header_ = BucketHeader::decode(value.data());
  child->outer_ = this;
  // A damaged file can nest a bucket inside itself; followed, that never ends. Such a chain
  // always comes back to a root page one of its outer buckets already has. Every open handle's
  // root is among the opened roots, so a root opened for the first time closes no chain, and
  // the outer buckets are walked only for a root opened before, once per path of roots.
  OpenedRoots& roots = tx_->openedRoots();
  const BucketImpl* at = path_ ? path_ : this;
  if (const BucketImpl* known = roots.checked(at, child->header_.root)) {
    child->path_ = known;
  } else {
    if (child->header_.root != 0 && !roots.open(child->header_.root)) {
      for (const BucketImpl* b = this; b; b = b->outer_) {
        if (b->header_.root == child->header_.root)
          fatal("page " + std::to_string(child->header_.root) + ": bucket nested inside itself");
      }
    }
    roots.markChecked(at, child->header_.root, child);
  }
  if (child->header_.root == 0) {
    if (value.size() < bucketHeaderSize + pageHeaderSize)
      fatal("inline bucket value of " + std::to_string(value.size()) + " bytes has no page header");
    child->page_ = Page(value.data() + bucketHeaderSize, value.size() - bucketHeaderSize);
  }
  return child;
}

Bytes BucketImpl::Get(Bytes key) const {
  CursorImpl c(this);
  CursorImpl::KeyValue kv = c.seek(key);
  if (kv.flags & bucketLeafFlag) return Bytes();
  if (kv.key.absent() || !kv.key.sameBytes(key)) return Bytes();
  return kv.value;
}

Error BucketImpl::ForEach(const std::function<Error(Bytes key, Bytes value)>& fn) const {
  if (!tx_->db()) return ErrTxClosed;
  CursorImpl c(this);
  for (auto [k, v] = c.First(); k.present(); std::tie(k, v) = c.Next()) {
    if (Error e = fn(k, v)) return e;
  }
  return Error();
}

std::pair<Page, Node*> BucketImpl::pageNode(vorp::pgid id) const {
  if (header_.root == 0) {
    if (id != 0) fatal("inline bucket non-zero page access(2): " + std::to_string(id) + " != 0");
    if (rootNode_) return {Page(), rootNode_};
    if (!page_) fatal("bucket with root page 0 has no inline page");
    return {page_, nullptr};
  }
  if (!nodes_.empty()) {
    auto it = nodes_.find(id);
    if (it != nodes_.end()) return {Page(), it->second};
  }
  return {tx_->pageNamed(id), nullptr};
}

Node* BucketImpl::node(vorp::pgid pgid, Node* parent) {
  assertThat(tx_->Writable(), "nodes map expected");
  auto it = nodes_.find(pgid);
  if (it != nodes_.end()) return it->second;
  Node* n = tx_->newNode(this, false);
  if (!parent) {
    rootNode_ = n;
  } else {
    parent->attach(n);
  }
  Page p = page_;
  if (!p) p = tx_->pageNamed(pgid);
  n->read(p);
  nodes_[pgid] = n;
  return n;
}

void BucketImpl::forEachPageNode(const std::function<void(Page, Node*, int)>& fn) const {
  if (page_) {
    fn(page_, nullptr, 0);
    return;
  }
  forEachPageNodeFrom(header_.root, 0, fn);
}

void BucketImpl::forEachPageNodeFrom(vorp::pgid pgid, int depth, const std::function<void(Page, Node*, int)>& fn) const {
  checkTreeDepth(depth, pgid);
  auto [p, n] = pageNode(pgid);
  fn(p, n, depth);
  if (p && p.isBranch()) {
    for (size_t i = 0, c = p.count(); i < c; ++i) forEachPageNodeFrom(p.branchPgid(i), depth + 1, fn);
  }
  if (n && !n->isLeaf()) {
    for (const Inode& in : n->inodes()) forEachPageNodeFrom(in.pgid, depth + 1, fn);
  }
}

}  // namespace vorp
