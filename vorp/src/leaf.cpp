/*
 * Gives read access to a bucket's tree, leaf by leaf or page by page. A Leaf answers from a node
 * in memory when isNode_ is set and from raw page bytes otherwise. LeafCursor steps a CursorImpl
 * and wraps the place it stands on as a Leaf. PageReader starts at the bucket's root and goes down
 * by child index, and its pages all pass the checks in read.
 */
#include "vorp/leaf.h"

#include "bucket.h"
#include "cursor.h"
#include "db.h"
#include "node.h"
#include "tx.h"
#include "vorp/fatal.h"

namespace vorp {

namespace {

const Node* nodeOf(const void* n) { return static_cast<const Node*>(n); }

}  // namespace

// Meaningful only for the page form: for a node, at_ points at a Node object, so the accessors
// test isNode_ first.
Page Leaf::page() const { return Page(static_cast<const uint8_t*>(at_), len_); }

size_t Leaf::size() const { return isNode_ ? nodeOf(at_)->inodes().size() : page().count(); }

Bytes Leaf::key(size_t i) const { return isNode_ ? nodeOf(at_)->inodes()[i].key : page().leafKey(i); }

bool Leaf::isBucket(size_t i) const {
  return ((isNode_ ? nodeOf(at_)->inodes()[i].flags : page().leafFlags(i)) & bucketLeafFlag) != 0;
}

size_t Leaf::bucketCount() const {
  if (!isNode_) return page().leafCountWithFlags(bucketLeafFlag);
  size_t n = 0;
  for (size_t i = 0, end = size(); i < end; ++i) n += isBucket(i);
  return n;
}

Bytes Leaf::value(size_t i) const {
  if (isNode_) {
    const Inode& in = nodeOf(at_)->inodes()[i];
    // A nested bucket's header is not handed out as a value; isBucket tells such an entry from a
    // plain one.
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
  const ElemRef& e = cursor_->here();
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

Page TreePage::page() const { return Page(data_, len_); }
bool TreePage::isLeaf() const { return page().isLeaf(); }
size_t TreePage::size() const { return page().count(); }
uint64_t TreePage::child(size_t i) const { return page().branchPgid(i); }
Bytes TreePage::key(size_t i) const { return page().branchKey(i); }
Leaf TreePage::leaf() const { return Leaf(data_, len_, nullptr); }

PageReader::PageReader(const Bucket* b) : bucket_(static_cast<const BucketImpl*>(b)) {
  // In a write transaction changes may sit in nodes, which the pages do not show yet.
  assertThat(!bucket_->tx()->Writable(), "a page reader on a write transaction");
}

TreePage PageReader::read(uint64_t id, int depth) const {
  checkTreeDepth(depth, id);
  auto [p, n] = bucket_->pageNode(id);
  if (n || !p) fatal("page " + std::to_string(id) + ": no page to read");
  if (!(p.flags() & (branchPageFlag | leafPageFlag)))
    fatal("invalid page type: " + std::to_string(id) + ": " + p.typeName());
  // An inline bucket has root 0 and no page of its own, so its page is reported as id 0.
  return TreePage(p.data(), p.len(), bucket_->header().root == 0 ? 0 : id, depth);
}

TreePage PageReader::Root() const { return read(bucket_->header().root, 0); }

TreePage PageReader::Child(const TreePage& p, size_t i) const {
  if (p.isLeaf() || i >= p.size())
    fatal("page " + std::to_string(p.id()) + ": no child " + std::to_string(i));
  return read(p.child(i), p.depth() + 1);
}

TreePage PageReader::At(uint64_t id, int depth) const { return read(id, depth); }

uint64_t PageReader::Pages() const {
  const TxImpl& tx = *bucket_->tx();
  // With a high water mark of 100 but 80 pages in the file, this gives 80.
  return std::min<uint64_t>(tx.meta().pgid, tx.db()->pagesInFile());
}

}  // namespace vorp
