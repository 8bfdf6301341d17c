/*
 * Serves a leaf's entries from the in-memory node when there is one, otherwise from the page; the
 * cursor moves first, then wraps the leaf it stopped on.
 */
#include "vorp/leaf.h"

#include "vorp/node.h"

namespace vorp {

size_t Leaf::size() const { return node_ ? node_->inodes.size() : page_.count(); }

Bytes Leaf::key(size_t i) const { return node_ ? node_->inodes[i].key : page_.leafKey(i); }

bool Leaf::isBucket(size_t i) const {
  return ((node_ ? node_->inodes[i].flags : page_.leafElement(i).flags) & bucketLeafFlag) != 0;
}

Bytes Leaf::value(size_t i) const {
  if (node_) {
    const Inode& in = node_->inodes[i];
    return (in.flags & bucketLeafFlag) ? Bytes() : in.value;
  }
  const LeafElem e = page_.leafElement(i);
  return (e.flags & bucketLeafFlag) ? Bytes() : e.value;
}

std::optional<Leaf> LeafCursor::current() const {
  // The leaf is the last stack entry in use, so depth must be at least 1: call this only after a
  // successful move.
  const ElemRef& e = cursor_.stack[cursor_.depth - 1];
  return Leaf(e.page, e.node);
}

std::optional<Leaf> LeafCursor::First() {
  if (!cursor_.firstLeaf()) return std::nullopt;
  return current();
}

std::optional<Leaf> LeafCursor::Next() {
  if (!cursor_.nextLeaf()) return std::nullopt;
  return current();
}

}  // namespace vorp
