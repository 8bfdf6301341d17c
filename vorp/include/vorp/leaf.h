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

}  // namespace vorp
