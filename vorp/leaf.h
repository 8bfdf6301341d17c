// Leaf by leaf through one bucket's B+tree, for readers that index a bucket by leaf instead
// of by entry (a browser keeps one small record per leaf and reads the entries it shows).
//
// A Leaf is a view of one leaf's entries in key order: a page of the file, the embedded page
// of an inline bucket, or a write transaction's in-memory node. It stays valid as long as
// the bytes it was read from: in a read-only transaction until the transaction ends; in a
// write transaction until the bucket is next changed.
#pragma once

#include <cstddef>
#include <optional>

#include "vorp/bytes.h"
#include "vorp/cursor.h"
#include "vorp/page.h"

namespace vorp {

class Bucket;
class Node;

class Leaf {
 public:
  // Entries; a leaf from LeafCursor has at least one.
  size_t size() const;
  Bytes key(size_t i) const;
  // Absent for a sub-bucket.
  Bytes value(size_t i) const;
  bool isBucket(size_t i) const;

  // --- engine internals
  Leaf() = default;
  Leaf(Page page, const Node* node) : page_(page), node_(node) {}

 private:
  Page page_;
  const Node* node_ = nullptr;
};

class LeafCursor {
 public:
  explicit LeafCursor(const Bucket* b) : cursor_(b) {}
  // The first leaf with entries, then each following one; none after the last. Empty
  // leaves are skipped. A damaged tree that reaches a page twice stops the program, as a
  // cursor does.
  std::optional<Leaf> First();
  std::optional<Leaf> Next();

 private:
  std::optional<Leaf> current() const;
  Cursor cursor_;
};

}  // namespace vorp
