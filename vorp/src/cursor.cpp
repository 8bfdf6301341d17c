/*
 * Walks one bucket's B+tree with an explicit stack of levels, the root at the bottom, each holding
 * a page or its in-memory node and an index. A seek fills the stack by key through search, while
 * First and Last go down one edge through descend. A step climbs to the deepest level that still
 * has an element on its side, cuts the stack there and descends again. The stack is the state
 * these calls share, so node needs a positioning call before it.
 */
#include "cursor.h"

#include <algorithm>
#include <cstdio>

#include "bucket.h"
#include "db.h"
#include "vorp/fatal.h"
#include "node.h"
#include "tx.h"

namespace vorp {

// Depths 0 to 47 pass. push calls this before it stores a level, which also keeps its write inside
// the fixed array of maxTreeDepth levels.
void checkTreeDepth(int depth, pgid id) {
  if (depth >= maxTreeDepth)
    fatal("page " + std::to_string(id) + ": tree deeper than " + std::to_string(maxTreeDepth) +
          " levels (its branch pages form a cycle)");
}

namespace {
// Position search over a page's keys: smallest index whose key is >= key.
template <typename KeyAt>
size_t lowerBound(size_t n, Bytes key, KeyAt keyAt) {
  // Keys before lo are smaller than key, and keys from hi on are not. For a, c, e and key d: mid 1
  // (c) sets lo to 2, mid 2 (e) sets hi to 2, and the answer is 2. When all keys are smaller it is
  // n, one past the last.
  size_t lo = 0, hi = n;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (keyAt(mid).compare(key) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}
}  // namespace

bool ElemRef::isLeaf() const { return node ? node->isLeaf() : page.isLeaf(); }

size_t ElemRef::count() const { return node ? node->inodes().size() : page.count(); }

void CursorImpl::assertOpen() const { assertThat(bucket_->tx()->db() != nullptr, "tx closed"); }

void CursorImpl::push(Page p, Node* n) {
  checkTreeDepth(depth_, n ? n->pgid() : p.id());
  if (!n && !(p.flags() & (branchPageFlag | leafPageFlag))) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", unsigned(p.flags()));
    fatal("invalid page type: " + std::to_string(p.id()) + ": " + hex);
  }
  // The index starts at 0, which a forward descent relies on to take the first child.
  stack_[depth_++] = ElemRef{p, n, 0};
}

void CursorImpl::countLeaf() {
  const TxImpl& tx = *bucket_->tx();
  // Leaves are pages of the file, pages the writer has not written yet, or nodes.
  const uint64_t pages =
      std::min<uint64_t>(tx.meta().pgid, tx.db()->pagesInFile() + tx.newPages().size());
  // With 10 pages and 2 cached nodes the limit is 13: the 13th leaf passes and the 14th stops the
  // program.
  if (++leaves_ > pages + bucket_->nodeCache().size() + 1)
    fatal("bucket tree reaches more leaves than the file has pages (a page is reached twice)");
}

// A sub-bucket's entry gets an absent value, which tells it from a pair; DeleteBucket collects
// names by that test.
std::pair<Bytes, Bytes> CursorImpl::entry(const KeyValue& kv) {
  if (kv.flags & bucketLeafFlag) return {kv.key, Bytes()};
  return {kv.key, kv.value};
}

std::pair<Bytes, Bytes> CursorImpl::end(bool last) {
  assertOpen();
  depth_ = 0;
  leaves_ = 0;
  auto [p, n] = bucket_->pageNode(bucket_->header().root);
  push(p, n);
  ElemRef& top = stack_[0];
  if (last && top.count() > 0) top.index = top.count() - 1;
  descend(last);
  countLeaf();
  // An empty leaf is not the end of the bucket, so the walk goes on in its own direction.
  if (stack_[depth_ - 1].count() == 0) return entry(step(last));
  return entry(keyValue());
}

std::pair<Bytes, Bytes> CursorImpl::First() { return end(false); }
std::pair<Bytes, Bytes> CursorImpl::Last() { return end(true); }

std::pair<Bytes, Bytes> CursorImpl::Next() {
  assertOpen();
  return entry(step(false));
}

std::pair<Bytes, Bytes> CursorImpl::Prev() {
  assertOpen();
  return entry(step(true));
}

std::pair<Bytes, Bytes> CursorImpl::Seek(Bytes key) {
  KeyValue kv = seek(key);
  // Past the last key of its leaf: the answer is the first entry of a later leaf.
  const ElemRef& e = stack_[depth_ - 1];
  // With leaves [a, c] and [f], a seek for d ends in the first leaf at index 2, its count, and the
  // step gives f.
  if (e.index >= e.count()) kv = next();
  return entry(kv);
}

void CursorImpl::descend(bool last) {
  for (;;) {
    const ElemRef& e = stack_[depth_ - 1];
    // A branch without entries has nothing below it; the walk moves on past it.
    if (e.isLeaf() || e.count() == 0) break;
    const pgid id = e.node ? e.node->inodes()[e.index].pgid : e.page.branchPgid(e.index);
    auto [p, n] = bucket_->pageNode(id);
    push(p, n);
    ElemRef& child = stack_[depth_ - 1];
    if (last && child.count() > 0) child.index = child.count() - 1;
  }
}

int CursorImpl::stepLevel(int from, bool back) {
  for (int i = from; i >= 0; --i) {
    ElemRef& e = stack_[i];
    // The count can be 0, so it is tested before c - 1, which would wrap around.
    const size_t c = e.count();
    if (back) {
      // A seek can leave the leaf's index one past its last entry.
      const size_t at = std::min(e.index, c);
      if (at > 0) {
        // After a seek past the end of a leaf of 3, index 3 becomes 2, the last entry.
        e.index = at - 1;
        return i;
      }
    } else if (c > 0 && e.index < c - 1) {
      ++e.index;
      return i;
    }
  }
  return -1;
}

CursorImpl::KeyValue CursorImpl::step(bool back) {
  for (;;) {
    const int i = stepLevel(depth_ - 1, back);
    if (i < 0) return KeyValue();
    // A move inside the same leaf must not count as reaching another one.
    const bool newLeaf = i < depth_ - 1;
    depth_ = i + 1;
    descend(back);
    if (newLeaf) countLeaf();
    if (stack_[depth_ - 1].count() == 0) continue;  // empty leaves are skipped
    return keyValue();
  }
}

bool CursorImpl::firstLeaf() {
  assertOpen();
  depth_ = 0;
  leaves_ = 0;
  auto [p, n] = bucket_->pageNode(bucket_->header().root);
  push(p, n);
  descend(false);
  countLeaf();
  const ElemRef& e = stack_[depth_ - 1];
  return (e.isLeaf() && e.count() > 0) || nextLeaf();
}

bool CursorImpl::nextLeaf() {
  assertOpen();
  for (;;) {
    // The deepest branch above the leaf with a child to its right.
    const int i = stepLevel(depth_ - 2, false);
    // When the root is itself the leaf, the search starts at level -1 and finds nothing.
    if (i < 0) return false;
    depth_ = i + 1;
    descend(false);
    countLeaf();
    const ElemRef& e = stack_[depth_ - 1];
    if (e.isLeaf() && e.count() > 0) return true;
  }
}

CursorImpl::KeyValue CursorImpl::seek(Bytes seek) {
  assertOpen();
  depth_ = 0;
  leaves_ = 0;
  search(seek, bucket_->header().root);
  const ElemRef& e = stack_[depth_ - 1];
  // The index stays at the count, the place where Put inserts a new last key of this leaf.
  if (e.index >= e.count()) return KeyValue();
  return keyValue();
}

void CursorImpl::search(Bytes key, pgid id) {
  for (;;) {
    auto [p, n] = bucket_->pageNode(id);
    push(p, n);
    ElemRef& e = stack_[depth_ - 1];
    if (e.isLeaf()) {
      nsearch(key);
      return;
    }
    if (e.count() == 0) return;  // a branch without entries: no leaf to reach
    if (n) {
      searchNode(key, n);
      id = n->inodes()[e.index].pgid;
    } else {
      searchPage(key, p);
      id = p.branchPgid(e.index);
    }
  }
}

// The child followed is the one whose key equals key, else the last one whose key is
// smaller, else the first.
void CursorImpl::searchNode(Bytes key, Node* n) {
  // For children b, f, m: key g finds index 2 and steps back to 1 (f), z goes from 3 to 2, and a
  // stays at 0. The result is thus a valid child index.
  size_t index = n->search(key);
  const bool exact = index < n->inodes().size() && n->inodes()[index].key.compare(key) == 0;
  if (!exact && index > 0) --index;
  stack_[depth_ - 1].index = index;
}

void CursorImpl::searchPage(Bytes key, Page p) {
  const size_t c = p.count();
  size_t index = lowerBound(c, key, [&](size_t i) { return p.branchKey(i); });
  const bool exact = index < c && p.branchKey(index).compare(key) == 0;
  if (!exact && index > 0) --index;
  stack_[depth_ - 1].index = index;
}

// Unlike in a branch, there is no step back: the index is where key is or would be inserted.
void CursorImpl::nsearch(Bytes key) {
  ElemRef& e = stack_[depth_ - 1];
  if (e.node) {
    e.index = e.node->search(key);
  } else {
    e.index = lowerBound(e.page.count(), key, [&](size_t i) { return e.page.leafKey(i); });
  }
}

CursorImpl::KeyValue CursorImpl::keyValue() const {
  const ElemRef& e = stack_[depth_ - 1];
  if (e.count() == 0 || e.index >= e.count()) return KeyValue();
  if (e.node) {
    const Inode& in = e.node->inodes()[e.index];
    return {in.key, in.value, in.flags};
  }
  LeafElem le = e.page.leafElement(e.index);
  return {le.key, le.value, le.flags};
}

Node* CursorImpl::node() {
  assertThat(depth_ > 0, "accessing a node with a zero-length cursor stack");
  const ElemRef& last = stack_[depth_ - 1];
  if (last.node && last.node->isLeaf()) return last.node;
  Node* n = stack_[0].node;
  if (!n) n = bucket_->node(stack_[0].page.id(), nullptr);
  // Only the branch levels' indexes are followed, so a stack of 3 takes two steps down. The stack
  // is left as it was, and Put still reads its leaf index afterwards.
  for (int i = 0; i < depth_ - 1; ++i) {
    assertThat(!n->isLeaf(), "expected branch node");
    n = n->childAt(stack_[i].index);
  }
  // A search that stopped at a branch without entries fails here.
  assertThat(n->isLeaf(), "expected leaf node");
  return n;
}

}  // namespace vorp
