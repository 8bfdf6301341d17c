// The engine's side of Bucket, a handle on one bucket of a transaction: a named collection of
// pairs and further buckets, stored as its own B+tree or, while small, inline inside its
// parent's leaf. Handles belong to their transaction and are valid until it is destroyed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "vorp/bucket.h"
#include "vorp/bytes.h"
#include "vorp/errors.h"
#include "meta.h"
#include "page.h"

namespace vorp {

class TxImpl;
class Node;
class CursorImpl;

// Set once at start: true when the processor loads 32-bit words wrongly from addresses that
// are not a multiple of four.
extern bool brokenUnaligned;

class BucketImpl : public Bucket {
 public:
  // --- reads (bucket.cpp)
  // The nested bucket under name; nullptr: missing or a pair. (C++ reserves the class's own
  // name for constructors, so this is not called Bucket.)
  BucketImpl* Nested(Bytes name);
  Bytes Get(Bytes key) const;        // absent: missing or a sub-bucket
  Error ForEach(const std::function<Error(Bytes key, Bytes value)>& fn) const;  // value absent: sub-bucket
  CursorImpl Cursor() const;
  bool Writable() const;

  // --- writes (bucket_write.cpp)
  std::pair<BucketImpl*, Error> CreateBucket(Bytes key);
  Error DeleteBucket(Bytes key);
  // Gives the sub-bucket from the name to, with everything in it, by moving its header in
  // this bucket's leaves: nothing inside it is read, copied or written.
  Error RenameBucket(Bytes from, Bytes to);
  // Stores a copy of key and of value in the transaction's arena.
  Error Put(Bytes key, Bytes value);
  Error Delete(Bytes key);

  // --- engine internals
  explicit BucketImpl(TxImpl* t);

  // Handle for a bucket value (header, then the embedded page of an inline bucket).
  BucketImpl* openBucket(Bytes value);
  // The page view or in-memory node for a page id of this bucket.
  std::pair<Page, Node*> pageNode(vorp::pgid id) const;
  // The node for pgid, read from its page and cached the first time (write transactions).
  Node* node(vorp::pgid pgid, Node* parent);
  void forEachPageNode(const std::function<void(Page, Node*, int)>& fn) const;
  void _forEachPageNode(vorp::pgid pgid, int depth, const std::function<void(Page, Node*, int)>& fn) const;
  size_t maxInlineBucketSize() const;

  // bucket_write.cpp
  void free();
  Error spill();
  bool inlineable() const;
  // The inline bucket value (header then the root node as an embedded page), in the arena.
  Bytes write() const;
  void rebalance();
  void dereference();

  // Heterogeneous lookup by name for the child cache.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using BucketCache = std::unordered_map<std::string, BucketImpl*, NameHash, std::equal_to<>>;
  using NodeCache = std::unordered_map<vorp::pgid, Node*>;

  BucketHeader bucket;   // own copy of the header
  TxImpl* tx;
  const BucketImpl* outer = nullptr;  // the handle this one was opened from
  // The handle first opened with the same roots from the root bucket down to this one
  // (nullptr: this one), which names that path of roots in TxImpl::checkedPaths.
  const BucketImpl* path = nullptr;
  BucketCache buckets;   // opened children; used only in write transactions
  Page page;             // inline bucket: the embedded page
  Node* rootNode = nullptr;
  NodeCache nodes;       // materialised nodes by page id; write transactions only
};

}  // namespace vorp
