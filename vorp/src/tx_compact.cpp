// The compacted copy of a read-only transaction's state: every bucket tree rebuilt from its
// entries in key order, pages filled as fully as the split rule allows (a fill of 1.0),
// small buckets inline as a commit would leave them, no free pages. Pages are written in
// the order they fill; the two meta pages, which name the root, come last.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "cursor.h"
#include "db.h"
#include "vorp/fatal.h"
#include "node.h"
#include "tx.h"

namespace vorp {

namespace {

constexpr size_t minKeysPerPage = 2;
constexpr size_t writeBlock = 4 << 20;

// Pages of the new file, numbered from 2 as they are written, gathered into large writes.
class PageOut {
 public:
  PageOut(size_t ps, const Tx::PositionedSink& sink) : ps_(ps), sink_(sink), buf_(writeBlock) {}

  // Writes node as the next page (with overflow pages when it needs them); its id.
  pgid write(const Node& n, size_t size) {
    const size_t count = (size + ps_ - 1) / ps_;
    const pgid id = next_;
    next_ += count;
    if (len_ + count * ps_ > buf_.size()) {
      flush();
      if (count * ps_ > buf_.size()) buf_.resize(count * ps_);
    }
    uint8_t* at = buf_.data() + len_;
    len_ += count * ps_;
    // The header is set in full and the node fills the page up to size; only the rest is
    // cleared, so that a page holds nothing but what it says.
    std::memset(at + size, 0, count * ps_ - size);
    MutPage p(at, count * ps_);
    p.setId(id);
    p.setFlags(0);
    p.setCount(0);
    p.setOverflow(uint32_t(count - 1));
    n.write(p);
    return id;
  }

  // A page with only a header of these flags.
  pgid empty(uint16_t flags) {
    Node none(nullptr, true);
    const pgid id = write(none, pageHeaderSize);
    MutPage(buf_.data() + len_ - ps_, ps_).setFlags(flags);
    return id;
  }

  void flush() {
    if (len_ == 0) return;
    // After a failure the rest is dropped; the copy returns the first error.
    if (!err_) err_ = sink_(buf_.data(), len_, int64_t(written_ * ps_));
    written_ += len_ / ps_;
    len_ = 0;
  }

  pgid next() const { return next_; }
  const Error& error() const { return err_; }

 private:
  size_t ps_;
  const Tx::PositionedSink& sink_;
  std::vector<uint8_t> buf_;
  size_t len_ = 0;  // bytes of buf_ in use
  pgid next_ = 2;
  uint64_t written_ = 2;  // pages already handed to the sink, the meta pages counted
  Error err_;
};

// One bucket's tree, built bottom-up from its entries in key order: one node per level that
// fills until the next entry would not fit, then becomes a page under the level above.
class TreeBuilder {
 public:
  TreeBuilder(PageOut& out, size_t ps) : out_(out), ps_(ps) { levels_.emplace_back(true); }

  // A pair; its views must stay valid until the builder is done (they point into the map).
  void add(Bytes key, Bytes value) { push(0, Inode{0, 0, key, value}); }
  // A nested bucket and its value, which the builder keeps until its leaf is written.
  void addBucket(Bytes key, std::string value) {
    nested_ = true;
    room(0, leafPageElementSize + key.size() + value.size());
    push(0, Inode{bucketLeafFlag, 0, key, Bytes::of(owned_.emplace_back(std::move(value)))});
  }

  // The bucket value: header and embedded page when the bucket is small and holds no
  // buckets (as a commit would inline it), else the header naming the root page.
  std::string finish(uint64_t sequence, size_t inlineLimit) {
    std::string value(bucketHeaderSize, '\0');
    BucketHeader h{0, sequence};
    Level& leaf = levels_[0];
    if (levels_.size() == 1 && leaf.pages == 0 && !nested_ && leaf.size <= inlineLimit) {
      h.encode(reinterpret_cast<uint8_t*>(value.data()));
      value.resize(bucketHeaderSize + leaf.size);
      MutPage p(reinterpret_cast<uint8_t*>(value.data()) + bucketHeaderSize, leaf.size);
      p.setFlags(leafPageFlag);
      leaf.node.write(p);
      return value;
    }
    h.root = root();
    h.encode(reinterpret_cast<uint8_t*>(value.data()));
    return value;
  }

  // Writes what is left and returns the root page.
  pgid root() {
    for (size_t l = 0;; l++) {
      if (!levels_[l].node.inodes.empty() || levels_[l].pages == 0) flushLevel(l);
      if (l + 1 == levels_.size()) return levels_[l].held.pgid;
    }
  }

 private:
  struct Level {
    explicit Level(bool leaf) : node(nullptr, leaf) {}
    Node node;
    size_t size = pageHeaderSize;
    uint64_t pages = 0;
    Inode held;  // the first page written at this level, until a second one needs a parent
  };

  static size_t elementSize(const Inode& in) { return leafPageElementSize + in.key.size() + in.value.size(); }

  // Writes the level's node first when an element of this size would not fit beside the
  // entries a page must hold at least.
  void room(size_t l, size_t add) {
    if (levels_[l].node.inodes.size() >= minKeysPerPage && levels_[l].size + add > ps_) flushLevel(l);
  }

  void push(size_t l, Inode in) {
    const size_t add = elementSize(in);
    room(l, add);
    levels_[l].size += add;
    levels_[l].node.inodes.push_back(in);
  }

  void flushLevel(size_t l) {
    Level& level = levels_[l];
    Inode page{0, out_.write(level.node, level.size), level.node.inodes.empty() ? Bytes() : level.node.inodes[0].key, {}};
    level.node.inodes.clear();
    level.size = pageHeaderSize;
    if (l == 0) owned_.clear();
    if (level.pages++ == 0) {
      level.held = page;
      return;
    }
    if (l + 1 == levels_.size()) levels_.emplace_back(false);
    if (levels_[l].pages == 2) push(l + 1, levels_[l].held);
    push(l + 1, page);
  }

  PageOut& out_;
  size_t ps_;
  std::deque<Level> levels_;
  std::deque<std::string> owned_;  // bucket values of the leaf being filled (and of older ones)
  bool nested_ = false;
};

// Walks the source tree of one bucket and feeds its entries, nested buckets first built
// completely, into a builder.
class Copier {
 public:
  Copier(TxImpl& tx, PageOut& out) : tx_(tx), out_(out), ps_(tx.pageSize()) {}

  // The root page of the copied root bucket.
  pgid root() {
    TreeBuilder b(out_, ps_);
    tree(tx_.meta.root.root, 0, b);
    return b.root();
  }

 private:
  void tree(pgid id, int depth, TreeBuilder& b) {
    checkTreeDepth(depth, id);
    if (++visited_ > tx_.meta.pgid) fatal("page " + std::to_string(id) + ": bucket trees reach pages more than once");
    Page p = tx_.page(id);
    if (p.isBranch()) {
      for (size_t i = 0; i < p.count(); i++) tree(p.branchPgid(i), depth + 1, b);
    } else if (p.isLeaf()) {
      entries(p, b);
    } else {
      fatal("page " + std::to_string(id) + ": invalid type in a bucket tree: " + p.typeName());
    }
  }

  void entries(Page leaf, TreeBuilder& b) {
    for (size_t i = 0; i < leaf.count(); i++) {
      LeafElem e = leaf.leafElement(i);
      if (!(e.flags & bucketLeafFlag)) {
        b.add(e.key, e.value);
        continue;
      }
      if (e.value.size() < bucketHeaderSize) fatal("page " + std::to_string(leaf.id()) + ": bucket value too short");
      BucketHeader h = BucketHeader::decode(e.value.data());
      TreeBuilder child(out_, ps_);
      if (h.root == 0) {
        if (e.value.size() < bucketHeaderSize + pageHeaderSize)
          fatal("page " + std::to_string(leaf.id()) + ": inline bucket value too short");
        if (++depth_ > maxTreeDepth * 64) fatal("buckets nested deeper than any file holds");
        entries(Page(e.value.data() + bucketHeaderSize, e.value.size() - bucketHeaderSize), child);
        depth_--;
      } else {
        tree(h.root, 0, child);
      }
      b.addBucket(e.key, child.finish(h.sequence, ps_ / 4));
    }
  }

  TxImpl& tx_;
  PageOut& out_;
  size_t ps_;
  uint64_t visited_ = 0;
  int depth_ = 0;
};

}  // namespace

std::pair<int64_t, Error> TxImpl::CompactTo(const PositionedSink& write) {
  if (!db) return {0, ErrTxClosed};
  if (writable) return {0, Error::make("compact copies the state of a read-only transaction")};
  const size_t ps = pageSize();
  PageOut out(ps, write);
  const pgid root = Copier(*this, out).root();
  const pgid freelist = out.empty(freelistPageFlag);
  out.flush();
  if (out.error()) return {0, out.error()};

  std::vector<uint8_t> metas(2 * ps, 0);
  for (txid i = 0; i < 2; ++i) {
    Meta m = meta;
    m.root.root = root;
    m.freelist = freelist;
    m.pgid = out.next();
    m.txid = i;
    m.write(MutPage(metas.data() + i * ps, ps));
  }
  if (Error e = write(metas.data(), metas.size(), 0)) return {0, e};
  return {int64_t(out.next() * ps), {}};
}

}  // namespace vorp
