// The changing operations of a bucket and its commit-time steps: rebalance, spill to new
// pages or back into the parent as an inline value, free, detach from the map.
#include <cstdio>
#include <cstring>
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
  if (!tx->db) return ErrTxClosed;
  if (!tx->writable) return ErrTxNotWritable;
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
  uint8_t* buf = tx->arena.zeroed(len);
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
  if (Error err = writableCheck(tx)) return {nullptr, err};
  if (key.empty()) return {nullptr, ErrBucketNameRequired};

  CursorImpl c = Cursor();
  CursorImpl::KeyValue kv = c.seek(key);
  if (sameKey(kv.key, key)) {
    return {nullptr, (kv.flags & bucketLeafFlag) ? ErrBucketExists : ErrIncompatibleValue};
  }

  Bytes value = inlineValue(tx, BucketHeader{}, nullptr);
  Bytes k = tx->copy(key);
  c.node()->put(k, k, value, 0, bucketLeafFlag);

  // This bucket is now handled through its nodes; the embedded page is out of date.
  page = Page();

  return {Nested(key), {}};
}

Error BucketImpl::DeleteBucket(Bytes key) {
  if (Error err = writableCheck(tx)) return err;

  CursorImpl c = Cursor();
  CursorImpl::KeyValue kv = c.seek(key);
  if (!sameKey(kv.key, key)) return ErrBucketNotFound;
  if (!(kv.flags & bucketLeafFlag)) return ErrIncompatibleValue;

  BucketImpl* child = Nested(key);

  // The names are collected first: deleting changes the child's leaves under a walk.
  std::vector<std::string> subBuckets;
  Error walkErr = child->ForEach([&](Bytes k, Bytes v) -> Error {
    if (v.absent()) subBuckets.push_back(k.str());
    return {};
  });
  if (walkErr) return walkErr;
  for (const std::string& name : subBuckets) {
    if (Error err = child->DeleteBucket(Bytes::of(name))) return Error::make("delete bucket: " + err.message());
  }

  if (auto it = buckets.find(key.view()); it != buckets.end()) buckets.erase(it);

  child->nodes.clear();
  child->rootNode = nullptr;
  child->free();

  c.node()->del(key);
  return {};
}

Error BucketImpl::Put(Bytes key, Bytes value) {
  if (Error err = writableCheck(tx)) return err;
  if (key.empty()) return ErrKeyRequired;
  if (key.size() > MaxKeySize) return ErrKeyTooLarge;
  if (value.size() > MaxValueSize) return ErrValueTooLarge;

  CursorImpl c = Cursor();
  CursorImpl::KeyValue kv = c.seek(key);
  if (sameKey(kv.key, key) && (kv.flags & bucketLeafFlag)) return ErrIncompatibleValue;

  // The caller's bytes may change once Put returns.
  Bytes k = tx->copy(key);
  Bytes v = tx->copy(value);
  // The seek left the leaf level at the key's position search, which holds for the leaf's
  // node too: there is no need to search again.
  Node* leaf = c.node();
  leaf->putAt(c.stack[size_t(c.depth - 1)].index, k, k, v, 0, 0);
  return {};
}

Error BucketImpl::Delete(Bytes key) {
  if (Error err = writableCheck(tx)) return err;

  CursorImpl c = Cursor();
  CursorImpl::KeyValue kv = c.seek(key);
  if (sameKey(kv.key, key) && (kv.flags & bucketLeafFlag)) return ErrIncompatibleValue;

  c.node()->del(key);
  return {};
}

void BucketImpl::free() {
  if (bucket.root == 0) return;  // inline: its bytes live in the parent's value
  txid tid = tx->meta.txid;
  Freelist& fl = *tx->db->freelist;
  forEachPageNode([&](Page p, Node* n, int) {
    if (p) {
      fl.free(tid, p);
    } else {
      n->free();
    }
  });
  bucket.root = 0;
}

bool BucketImpl::inlineable() const {
  if (!rootNode || !rootNode->isLeaf) return false;
  size_t size = pageHeaderSize;
  size_t limit = maxInlineBucketSize();
  for (const Inode& in : rootNode->inodes) {
    size += leafPageElementSize + in.key.size() + in.value.size();
    if (in.flags & bucketLeafFlag) return false;
    if (size > limit) return false;
  }
  return true;
}

Bytes BucketImpl::write() const { return inlineValue(tx, bucket, rootNode); }

Error BucketImpl::spill() {
  // Children first: storing their new values changes this bucket's leaves.
  for (auto& [name, child] : buckets) {
    Bytes value;
    if (child->inlineable()) {
      child->free();
      value = child->write();
    } else {
      if (Error err = child->spill()) return err;
      uint8_t* buf = tx->arena.alloc(bucketHeaderSize);
      child->bucket.encode(buf);
      value = Bytes(buf, bucketHeaderSize);
    }
    // Tested after the child's spill: a changed grandchild materialises its path here.
    if (!child->rootNode) continue;

    Bytes nameBytes = Bytes::of(name);
    CursorImpl c = Cursor();
    CursorImpl::KeyValue kv = c.seek(nameBytes);
    if (!sameKey(kv.key, nameBytes)) fatal("misplaced bucket header: " + hex(nameBytes) + " -> " + hex(kv.key));
    if (!(kv.flags & bucketLeafFlag)) {
      char flags[16];
      std::snprintf(flags, sizeof flags, "%x", kv.flags);
      fatal(std::string("unexpected bucket header flag: ") + flags);
    }
    // The stored key, not the cache's string: the leaf must not depend on the cache entry.
    c.node()->put(kv.key, kv.key, value, 0, bucketLeafFlag);
  }

  if (!rootNode) return {};
  if (Error err = rootNode->spill()) return err;
  rootNode = rootNode->root();

  if (rootNode->pgid >= tx->meta.pgid) {
    fatal("pgid (" + std::to_string(rootNode->pgid) + ") above high water mark (" +
          std::to_string(tx->meta.pgid) + ")");
  }
  bucket.root = rootNode->pgid;
  return {};
}

void BucketImpl::rebalance() {
  // Merges remove nodes from the cache and may add siblings to it, so the walk goes over
  // a snapshot and skips nodes that are no longer cached.
  std::vector<std::pair<vorp::pgid, Node*>> snapshot(nodes.begin(), nodes.end());
  for (auto& [id, n] : snapshot) {
    auto it = nodes.find(id);
    if (it != nodes.end() && it->second == n) n->rebalance();
  }
  for (auto& [name, child] : buckets) child->rebalance();
}

namespace {

size_t cachedNodes(const BucketImpl& b) {
  size_t n = b.nodes.size();
  for (const auto& [name, child] : b.buckets) n += cachedNodes(*child);
  return n;
}

}  // namespace

void BucketImpl::dereference() {
  // Views into the map enter nodes only by reading a node from a page (every such node is
  // cached) or by copying a view out of such a node. Once everything has been detached,
  // a remap that finds no newly cached node has nothing to detach; during a large commit
  // that spares a walk over every entry at each doubling of the map. Between remaps
  // (all within one spill) nodes are only added to the caches, never removed.
  if (this == &tx->root) {
    size_t cached = cachedNodes(*this);
    if (cached == tx->detachedNodes) return;
    tx->detachedNodes = cached;
  }
  if (rootNode) rootNode->root()->dereference();
  for (auto& [name, child] : buckets) child->dereference();
}

}  // namespace vorp
