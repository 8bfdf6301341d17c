#include "vorp/leaf.h"

#include "bucket.h"
#include "cursor.h"
#include "node.h"

namespace vorp {

namespace {

const Node* nodeOf(const void* n) { return static_cast<const Node*>(n); }

}  // namespace

Page Leaf::page() const { return Page(static_cast<const uint8_t*>(at_), len_); }

size_t Leaf::size() const { return isNode_ ? nodeOf(at_)->inodes.size() : page().count(); }

Bytes Leaf::key(size_t i) const { return isNode_ ? nodeOf(at_)->inodes[i].key : page().leafKey(i); }

bool Leaf::isBucket(size_t i) const {
  return ((isNode_ ? nodeOf(at_)->inodes[i].flags : page().leafFlags(i)) & bucketLeafFlag) != 0;
}

size_t Leaf::bucketCount() const {
  if (!isNode_) return page().leafCountWithFlags(bucketLeafFlag);
  size_t n = 0;
  for (size_t i = 0, end = size(); i < end; ++i) n += isBucket(i);
  return n;
}

Bytes Leaf::value(size_t i) const {
  if (isNode_) {
    const Inode& in = nodeOf(at_)->inodes[i];
    return (in.flags & bucketLeafFlag) ? Bytes() : in.value;
  }
  const LeafElem e = page().leafElement(i);
  return (e.flags & bucketLeafFlag) ? Bytes() : e.value;
}

LeafCursor::LeafCursor(const Bucket* b)
    : cursor_(std::make_unique<CursorImpl>(static_cast<const BucketImpl*>(b))) {}
LeafCursor::LeafCursor(LeafCursor&&) noexcept = default;
LeafCursor& LeafCursor::operator=(LeafCursor&&) noexcept = default;
LeafCursor::~LeafCursor() = default;

std::optional<Leaf> LeafCursor::current() const {
  const ElemRef& e = cursor_->stack[cursor_->depth - 1];
  return Leaf(e.page.data(), e.page.len(), e.node);
}

std::optional<Leaf> LeafCursor::First() {
  if (!cursor_->firstLeaf()) return std::nullopt;
  return current();
}

std::optional<Leaf> LeafCursor::Next() {
  if (!cursor_->nextLeaf()) return std::nullopt;
  return current();
}

}  // namespace vorp
