// Leaf by leaf through one bucket's B+tree, for readers that index a bucket by leaf instead
// of by entry (a browser keeps one small record per leaf and reads the entries it shows).
//
// A Leaf is a view of one leaf's entries in key order: a page of the file, the embedded page
// of an inline bucket, or a write transaction's in-memory node. It stays valid as long as
// the bytes it was read from: in a read-only transaction until the transaction ends; in a
// write transaction until the bucket is next changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "vorp/bytes.h"

namespace vorp {

class Bucket;
class BucketImpl;
class CursorImpl;
class Page;

class Leaf {
 public:
  Leaf() = default;

  // Entries; a leaf from LeafCursor has at least one.
  size_t size() const;
  Bytes key(size_t i) const;
  // Absent for a sub-bucket.
  Bytes value(size_t i) const;
  bool isBucket(size_t i) const;
  // Entries that are sub-buckets; reads only the entries' flags.
  size_t bucketCount() const;

 private:
  friend class LeafCursor;
  friend class TreePage;
  // A page view (data, len) or, where a writer has made one, its in-memory node. 16 bytes,
  // as an index keeps one a leaf. No leaf page is 4 GiB long (a value is at most 2 GiB); a
  // damaged one claiming more is seen shorter, which its checks then stop on.
  Leaf(const uint8_t* data, size_t len, const void* node)
      : at_(node ? node : data),
        len_(node ? 0 : static_cast<uint32_t>(len < UINT32_MAX ? len : UINT32_MAX)),
        isNode_(node != nullptr) {}
  Page page() const;
  const void* at_ = nullptr;
  uint32_t len_ = 0;
  bool isNode_ = false;
};

class LeafCursor {
 public:
  explicit LeafCursor(const Bucket* b);
  LeafCursor(LeafCursor&&) noexcept;
  LeafCursor& operator=(LeafCursor&&) noexcept;
  ~LeafCursor();

  // The first leaf with entries, then each following one; none after the last. Empty
  // leaves are skipped. A damaged tree that reaches a page twice stops the program, as a
  // cursor does.
  std::optional<Leaf> First();
  std::optional<Leaf> Next();

 private:
  std::optional<Leaf> current() const;
  std::unique_ptr<CursorImpl> cursor_;
};

// One page of a bucket's B+tree in a read-only transaction, as PageReader reads it: a branch
// (child page ids, each with the first key below it) or a leaf. Valid as long as the
// transaction.
class TreePage {
 public:
  TreePage() = default;

  // The page's id; 0 for the embedded page of an inline bucket.
  uint64_t id() const { return id_; }
  bool isLeaf() const;
  // Children of a branch, entries of a leaf.
  size_t size() const;
  // Branch only: the page id of child i, and the first key below it.
  uint64_t child(size_t i) const;
  Bytes key(size_t i) const;
  // Leaf only: its entries.
  Leaf leaf() const;
  // Levels above this page: 0 for the root.
  int depth() const { return depth_; }

 private:
  friend class PageReader;
  TreePage(const uint8_t* data, size_t len, uint64_t id, int depth)
      : data_(data), len_(len), id_(id), depth_(depth) {}
  Page page() const;
  const uint8_t* data_ = nullptr;
  size_t len_ = 0;
  uint64_t id_ = 0;
  int depth_ = 0;
};

// A bucket's B+tree read page by page, for readers that keep what they know of a bucket by
// page id: a commit copies only the pages on the paths it changes, so a page that two read
// transactions reach by the same id holds the same bytes in both when one commit lies
// between them (Tx::ID; a commit reuses only pages freed before it). Read-only transactions
// only. A page that is neither branch nor leaf, one whose header names another page, or a
// descent deeper than any valid tree (a cycle) stops the program, as a cursor does; a walk
// that meets a page more than once (a damaged tree that shares pages) is the reader's to
// bound, by Pages().
class PageReader {
 public:
  explicit PageReader(const Bucket* b);

  TreePage Root() const;
  // Child i of the branch p, one level deeper.
  TreePage Child(const TreePage& p, size_t i) const;
  // Page id read again at depth, as Child or Root once gave it.
  TreePage At(uint64_t id, int depth) const;
  // Pages of the transaction's file: no walk meets more pages than these once each.
  uint64_t Pages() const;

 private:
  TreePage read(uint64_t id, int depth) const;
  const BucketImpl* bucket_;
};

}  // namespace vorp
