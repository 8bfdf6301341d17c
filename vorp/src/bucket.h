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

// Who keeps a value's bytes for the transaction: the engine (a copy in its arena), or the
// caller, who keeps them unchanged until the transaction ends.
enum class ValueOwner { engine, caller };

class BucketImpl : public Bucket {
 public:
  // --- the calls of Bucket (vorp/vorp.h says what they do)
  // reads (bucket.cpp)
  BucketImpl* Nested(Bytes name);
  Bytes Get(Bytes key) const;
  Error ForEach(const std::function<Error(Bytes key, Bytes value)>& fn) const;
  CursorImpl Cursor() const;
  bool Writable() const;

  // writes (bucket_write.cpp). RenameBucket moves the sub-bucket's header in this bucket's
  // leaves: nothing inside it is read, copied or written. Put copies the key into the arena,
  // and the value unless its owner is the caller (Bucket::PutBorrowed).
  [[nodiscard]] std::pair<BucketImpl*, Error> CreateBucket(Bytes key);
  Error DeleteBucket(Bytes key);
  Error RenameBucket(Bytes from, Bytes to);
  Error Put(Bytes key, Bytes value, ValueOwner owner = ValueOwner::engine);
  Error Delete(Bytes key);

  // --- engine internals
  // A handle in t on the bucket of header (an empty one: a closed transaction's root).
  explicit BucketImpl(TxImpl* t, const BucketHeader& header = {});

  TxImpl* tx() const { return tx_; }
  // Its header as this handle has it (the root is 0 for an inline bucket, and changes when
  // the commit stores the bucket's tree).
  const BucketHeader& header() const { return header_; }
  // An inline bucket's embedded page; empty for a paged bucket, or once this bucket is
  // handled through its nodes.
  Page page() const { return page_; }

  // Handle for a bucket value (header, then the embedded page of an inline bucket).
  BucketImpl* openBucket(Bytes value);
  // The page view or in-memory node for a page id of this bucket.
  std::pair<Page, Node*> pageNode(vorp::pgid id) const;
  // The node for pgid, read from its page and cached the first time (write transactions).
  Node* node(vorp::pgid pgid, Node* parent);
  // Every page or node of this bucket's tree, depth first, with its depth (the root's: 0).
  void forEachPageNode(const std::function<void(Page, Node*, int)>& fn) const;
  void forEachPageNodeFrom(vorp::pgid pgid, int depth, const std::function<void(Page, Node*, int)>& fn) const;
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

  // Opened children (write transactions only), and the nodes materialised from this
  // bucket's pages; the root node (nullptr: none yet, the bucket has not changed).
  const BucketCache& children() const { return buckets_; }
  // The opened child under name; nullptr: not opened (or a read transaction).
  BucketImpl* openedChild(std::string_view name) const {
    auto it = buckets_.find(name);
    return it == buckets_.end() ? nullptr : it->second;
  }
  // The handle this one was opened from (nullptr: the root).
  const BucketImpl* outer() const { return outer_; }
  const NodeCache& nodeCache() const { return nodes_; }
  // The node materialised for page id (nullptr: none); forgetting it (a merged node).
  Node* cachedNode(vorp::pgid id) const {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second;
  }
  void forgetNode(vorp::pgid id) { nodes_.erase(id); }
  Node* rootNode() const { return rootNode_; }

 private:
  BucketHeader header_;  // own copy of the header
  TxImpl* tx_;
  Page page_;  // inline bucket: the embedded page

  // Writes this bucket's own tree to new pages once its children are stored.
  Error spillTree();

  const BucketImpl* outer_ = nullptr;  // the handle this one was opened from
  // The handle first opened with the same roots from the root bucket down to this one
  // (nullptr: this one), which names that path of roots in the transaction's OpenedRoots.
  const BucketImpl* path_ = nullptr;
  BucketCache buckets_;  // opened children; used only in write transactions
  Node* rootNode_ = nullptr;
  NodeCache nodes_;      // materialised nodes by page id; write transactions only
};

}  // namespace vorp
