#include "vorp/leaf.h"

#include "bucket.h"
#include "cursor.h"
#include "node.h"

namespace vorp {

namespace {

const Node* nodeOf(const void* n) { return static_cast<const Node*>(n); }

}  // namespace

size_t Leaf::size() const { return node_ ? nodeOf(node_)->inodes.size() : Page(data_, len_).count(); }

Bytes Leaf::key(size_t i) const { return node_ ? nodeOf(node_)->inodes[i].key : Page(data_, len_).leafKey(i); }

bool Leaf::isBucket(size_t i) const {
  return ((node_ ? nodeOf(node_)->inodes[i].flags : Page(data_, len_).leafFlags(i)) & bucketLeafFlag) != 0;
}

size_t Leaf::bucketCount() const {
  if (!node_) return Page(data_, len_).leafCountWithFlags(bucketLeafFlag);
  size_t n = 0;
  for (size_t i = 0, end = size(); i < end; ++i) n += isBucket(i);
  return n;
}

Bytes Leaf::value(size_t i) const {
  if (node_) {
    const Inode& in = nodeOf(node_)->inodes[i];
    return (in.flags & bucketLeafFlag) ? Bytes() : in.value;
  }
  const LeafElem e = Page(data_, len_).leafElement(i);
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
