// The changing operations of a bucket and its commit-time steps: rebalance, spill to new
// pages or back into the parent as an inline value, free, detach from the map.
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "bucket.h"
#include "cursor.h"
#include "db.h"
#include "vorp/fatal.h"
#include "node.h"
#include "tx.h"

namespace vorp {

namespace {

// The checks every changing operation makes first.
Error writableCheck(const TxImpl* tx) {
  if (!tx->db()) return ErrTxClosed;
  if (!tx->Writable()) return ErrTxNotWritable;
  return {};
}

bool sameKey(Bytes found, Bytes key) { return found.present() && found.sameBytes(key); }

std::string hex(Bytes b) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(b.size() * 2);
  for (size_t i = 0; i < b.size(); i++) {
    s += digits[b.data()[i] >> 4];
    s += digits[b.data()[i] & 0x0F];
  }
  return s;
}

// BucketImpl value of a header and a root leaf (header, then the leaf as an embedded page), in
// the transaction's arena. An absent root gives the empty leaf of a new bucket.
Bytes inlineValue(TxImpl* tx, const BucketHeader& header, const Node* root) {
  size_t len = bucketHeaderSize + (root ? root->size() : pageHeaderSize);
  uint8_t* buf = tx->arena().zeroed(len);
  header.encode(buf);
  MutPage embedded(buf + bucketHeaderSize, len - bucketHeaderSize);
  if (root) {
    root->write(embedded);
  } else {
    embedded.setFlags(leafPageFlag);
  }
  return Bytes(buf, len);
}

}  // namespace

std::pair<BucketImpl*, Error> BucketImpl::CreateBucket(Bytes key) {
  if (Error err = writableCheck(tx_)) return {nullptr, err};
  if (key.empty()) return {nullptr, ErrBucketNameRequired};

  CursorImpl c = Cursor();
  CursorImpl::KeyValue kv = c.seek(key);
  if (sameKey(kv.key, key)) {
    return {nullptr, (kv.flags & bucketLeafFlag) ? ErrBucketExists : ErrIncompatibleValue};
  }

  Bytes value = inlineValue(tx_, BucketHeader{}, nullptr);
  Bytes k = tx_->copy(key);
  c.node()->put(k, k, value, 0, bucketLeafFlag);

  // This bucket is now handled through its nodes; the embedded page is out of date.
  page_ = Page();

  return {Nested(key), {}};
}

Error BucketImpl::DeleteBucket(Bytes key) {
  // A bucket's sub-buckets are deleted before it, one level a frame on the heap: nesting
  // costs no C++ stack. A deque keeps each frame (its cursor, its names) in place.
  struct Level {
    BucketImpl* parent;
    Bytes key;
    CursorImpl at;  // on the bucket's entry in parent
    BucketImpl* bucket;
    std::vector<std::string> subBuckets;
    size_t next = 0;
  };
  std::deque<Level> levels;
  auto enter = [&levels](BucketImpl* parent, Bytes name) -> Error {
    if (Error err = writableCheck(parent->tx_)) return err;
    CursorImpl c = parent->Cursor();
    CursorImpl::KeyValue kv = c.seek(name);
    if (!sameKey(kv.key, name)) return ErrBucketNotFound;
    if (!(kv.flags & bucketLeafFlag)) return ErrIncompatibleValue;
    BucketImpl* child = parent->Nested(name);
    // The names are collected first: deleting changes the child's leaves under a walk.
    std::vector<std::string> subBuckets;
    Error walkErr = child->ForEach([&](Bytes k, Bytes v) -> Error {
      if (v.absent()) subBuckets.push_back(k.str());
      return {};
    });
    if (walkErr) return walkErr;
    levels.push_back({parent, name, std::move(c), child, std::move(subBuckets)});
    return {};
  };

  if (Error err = enter(this, key)) return err;
  while (!levels.empty()) {
    Level& l = levels.back();
    if (l.next < l.subBuckets.size()) {
      const size_t depth = levels.size();
      if (Error err = enter(l.bucket, Bytes::of(l.subBuckets[l.next++]))) {
        // Each level the error passes up names the step it stopped.
        for (size_t i = 0; i < depth; i++) err = wrapError("delete bucket: ", err);
        return err;
      }
      continue;
    }
    if (auto it = l.parent->buckets_.find(l.key.view()); it != l.parent->buckets_.end())
      l.parent->buckets_.erase(it);
    l.bucket->nodes_.clear();
    l.bucket->rootNode_ = nullptr;
    l.bucket->free();
    l.at.node()->del(l.key);
    levels.pop_back();
  }
  return {};
}

Error BucketImpl::RenameBucket(Bytes from, Bytes to) {
  if (Error err = writableCheck(tx_)) return err;

  CursorImpl c = Cursor();
  CursorImpl::KeyValue kv = c.seek(from);
  if (!sameKey(kv.key, from)) return ErrBucketNotFound;
  if (!(kv.flags & bucketLeafFlag)) return ErrIncompatibleValue;
  if (to.empty()) return ErrBucketNameRequired;
  if (sameKey(from, to)) return {};
  CursorImpl at = Cursor();
  CursorImpl::KeyValue taken = at.seek(to);
  if (sameKey(taken.key, to)) return (taken.flags & bucketLeafFlag) ? ErrBucketExists : ErrIncompatibleValue;

  // The header (with the leaf of an inline bucket) goes under the new name as it is stored;
  // a handle opened on the child moves with it, so that the commit stores its changes there.
  Bytes value = tx_->copy(kv.value);
  Bytes k = tx_->copy(to);
  at.node()->put(k, k, value, 0, bucketLeafFlag);
  CursorImpl old = Cursor();
  old.seek(from);
  old.node()->del(from);
  if (auto it = buckets_.find(from.view()); it != buckets_.end()) {
    BucketImpl* child = it->second;
    buckets_.erase(it);
    buckets_.emplace(to.str(), child);
  }

  // This bucket is now handled through its nodes; the embedded page is out of date.
  page_ = Page();
  return {};
}

Error BucketImpl::Put(Bytes key, Bytes value, ValueOwner owner) {
  if (Error err = writableCheck(tx_)) return err;
  if (key.empty()) return ErrKeyRequired;
  if (key.size() > MaxKeySize) return ErrKeyTooLarge;
  if (value.size() > MaxValueSize) return ErrValueTooLarge;

  CursorImpl c = Cursor();
  CursorImpl::KeyValue kv = c.seek(key);
  if (sameKey(kv.key, key) && (kv.flags & bucketLeafFlag)) return ErrIncompatibleValue;

  // The caller's bytes may change once Put returns, unless it keeps a borrowed value as it is
  // until the transaction ends.
  Bytes k = tx_->copy(key);
  Bytes v = owner == ValueOwner::caller && !value.empty() ? value : tx_->copy(value);
  // The seek left the leaf level at the key's position search, which holds for the leaf's
  // node too: there is no need to search again.
  Node* leaf = c.node();
  leaf->putAt(c.here().index, k, k, v, 0, 0);
  return {};
}

Error BucketImpl::Delete(Bytes key) {
  if (Error err = writableCheck(tx_)) return err;

  CursorImpl c = Cursor();
  CursorImpl::KeyValue kv = c.seek(key);
  if (sameKey(kv.key, key) && (kv.flags & bucketLeafFlag)) return ErrIncompatibleValue;

  c.node()->del(key);
  return {};
}

void BucketImpl::free() {
  if (header_.root == 0) return;  // inline: its bytes live in the parent's value
  forEachPageNode([&](Page p, Node* n, int) {
    if (p) {
      tx_->freePage(p);
    } else {
      n->free();
    }
  });
  header_.root = 0;
}

bool BucketImpl::inlineable() const {
  if (!rootNode_ || !rootNode_->isLeaf()) return false;
  size_t size = pageHeaderSize;
  size_t limit = maxInlineBucketSize();
  for (const Inode& in : rootNode_->inodes()) {
    size += leafPageElementSize + in.key.size() + in.value.size();
    if (in.flags & bucketLeafFlag) return false;
    if (size > limit) return false;
  }
  return true;
}

Bytes BucketImpl::write() const { return inlineValue(tx_, header_, rootNode_); }

namespace {

// Stores an opened child's new value (header, or the whole inline bucket) under its name in
// parent's leaf. A child without nodes has not changed and keeps its entry; that is tested
// only after the child's own spill, where a changed grandchild materialises its path.
void storeChild(BucketImpl& parent, const std::string& name, const BucketImpl& child, Bytes value) {
  if (!child.rootNode()) return;
  Bytes nameBytes = Bytes::of(name);
  CursorImpl c = parent.Cursor();
  CursorImpl::KeyValue kv = c.seek(nameBytes);
  if (!sameKey(kv.key, nameBytes))
    fatal("misplaced bucket header: " + hex(nameBytes) + " -> " + hex(kv.key));
  if (!(kv.flags & bucketLeafFlag)) {
    char flags[16];
    std::snprintf(flags, sizeof flags, "%x", kv.flags);
    fatal(std::string("unexpected bucket header flag: ") + flags);
  }
  // The stored key, not the cache's string: the leaf must not depend on the cache entry.
  c.node()->put(kv.key, kv.key, value, 0, bucketLeafFlag);
}

// Calls fn on top and then on every bucket opened below it, each before the buckets opened
// in it, in the caches' order. The levels are on the heap; fn must not open buckets.
template <typename Fn>
void forEachOpenBucket(BucketImpl& top, Fn&& fn) {
  using It = BucketImpl::BucketCache::const_iterator;
  fn(top);
  std::vector<std::pair<It, It>> levels{{top.children().begin(), top.children().end()}};
  while (!levels.empty()) {
    auto& [it, end] = levels.back();
    if (it == end) {
      levels.pop_back();
      continue;
    }
    BucketImpl& child = *(it++)->second;
    fn(child);
    levels.emplace_back(child.children().begin(), child.children().end());
  }
}

size_t nodesOpenBelow(BucketImpl& top) {
  size_t n = 0;
  forEachOpenBucket(top, [&n](BucketImpl& b) { n += b.nodeCache().size(); });
  return n;
}

}  // namespace

Error BucketImpl::spillTree() {
  if (!rootNode_) return {};
  if (Error err = rootNode_->spill()) return err;
  rootNode_ = rootNode_->root();

  if (rootNode_->pgid() >= tx_->meta().pgid) {
    fatal("pgid (" + std::to_string(rootNode_->pgid()) + ") above high water mark (" +
          std::to_string(tx_->meta().pgid) + ")");
  }
  header_.root = rootNode_->pgid();
  return {};
}

Error BucketImpl::spill() {
  // Children first: storing their new values changes their parent's leaves. A frame per
  // bucket whose children are being stored, on the heap: nesting costs no C++ stack.
  struct Level {
    BucketImpl* bucket;
    BucketCache::iterator next;  // the child to store next
  };
  std::vector<Level> levels{{this, buckets_.begin()}};
  while (!levels.empty()) {
    Level& l = levels.back();
    if (l.next != l.bucket->buckets_.end()) {
      BucketImpl& child = *l.next->second;
      if (!child.inlineable()) {
        // Stored below, once its own tree is written.
        levels.push_back({&child, child.buckets_.begin()});
        continue;
      }
      child.free();
      storeChild(*l.bucket, l.next->first, child, child.write());
      ++l.next;
      continue;
    }
    BucketImpl& done = *l.bucket;
    if (Error err = done.spillTree()) return err;
    levels.pop_back();
    if (levels.empty()) break;
    Level& parent = levels.back();
    uint8_t* buf = tx_->arena().alloc(bucketHeaderSize);
    done.header_.encode(buf);
    storeChild(*parent.bucket, parent.next->first, done, Bytes(buf, bucketHeaderSize));
    ++parent.next;
  }
  return {};
}

void BucketImpl::rebalance() {
  forEachOpenBucket(*this, [](BucketImpl& b) {
    // Merges remove nodes from the cache and may add siblings to it, so the walk goes over
    // a snapshot and skips nodes that are no longer cached.
    std::vector<std::pair<vorp::pgid, Node*>> snapshot(b.nodes_.begin(), b.nodes_.end());
    for (auto& [id, n] : snapshot) {
      auto it = b.nodes_.find(id);
      if (it != b.nodes_.end() && it->second == n) n->rebalance();
    }
  });
}

void BucketImpl::dereference() {
  // Views into the map enter nodes only by reading a node from a page (every such node is
  // cached) or by copying a view out of such a node. Once everything has been detached,
  // a remap that finds no newly cached node has nothing to detach; during a large commit
  // that spares a walk over every entry at each doubling of the map. Between remaps
  // (all within one spill) nodes are only added to the caches, never removed.
  if (this == &tx_->root()) {
    if (tx_->detachedAlready(nodesOpenBelow(*this))) return;
  }
  forEachOpenBucket(*this, [](BucketImpl& b) {
    if (b.rootNode_) b.rootNode_->root()->dereference();
  });
}

}  // namespace vorp
