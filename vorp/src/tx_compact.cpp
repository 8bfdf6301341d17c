#include "tx_compact.h"

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "cursor.h"
#include "db.h"
#include "vorp/fatal.h"
#include "nesting.h"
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
      if (!levels_[l].node.inodes().empty() || levels_[l].pages == 0) flushLevel(l);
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
    if (levels_[l].node.inodes().size() >= minKeysPerPage && levels_[l].size + add > ps_) flushLevel(l);
  }

  void push(size_t l, Inode in) {
    const size_t add = elementSize(in);
    room(l, add);
    levels_[l].size += add;
    levels_[l].node.append(in);
  }

  void flushLevel(size_t l) {
    Level& level = levels_[l];
    Inode page{0, out_.write(level.node, level.size), level.node.inodes().empty() ? Bytes() : level.node.inodes()[0].key, {}};
    level.node.clearEntries();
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

// Walks the source trees and feeds every bucket's entries into a builder of its own, a
// nested bucket built completely before its parent takes its value. Buckets and tree levels
// are kept on stacks on the heap, so nesting of any depth costs no C++ stack.
class Copier {
 public:
  Copier(const TxImpl& tx, PageOut& out) : tx_(tx), out_(out), ps_(tx.pageSize()) {}

  // The root page of the copied root bucket, or what in the source stopped the copy.
  std::pair<pgid, Error> root() {
    if (Error e = roots_.enter(tx_, tx_.meta().root.root)) return {0, e};
    Bucket& top = buckets_.emplace_back(out_, ps_);
    top.root = tx_.meta().root.root;
    page(top, tx_.meta().root.root);
    while (buckets_.size() > 1 || !buckets_.back().pages.empty()) {
      Bucket& b = buckets_.back();
      if (b.pages.empty()) {
        std::string value = b.builder.finish(b.sequence, ps_ / 4);
        const Bytes key = b.key;
        roots_.leave(b.root);
        buckets_.pop_back();
        buckets_.back().builder.addBucket(key, std::move(value));
        continue;
      }
      Open& o = b.pages.back();
      if (o.next == o.page.count()) {
        b.pages.pop_back();
      } else if (!o.inlined && o.page.isBranch()) {
        page(b, o.page.branchPgid(o.next++));
      } else if (Error e = entry(b, o.page, o.next++)) {
        return {0, e};
      }
    }
    return {buckets_.back().builder.root(), Error()};
  }

 private:
  // A page being read (or the page embedded in an inline bucket) and its next element.
  struct Open {
    Page page;
    size_t next = 0;
    bool inlined = false;  // read as a leaf whatever its flags say
  };
  // One bucket being copied: its builder and the pages of its tree on the way down.
  struct Bucket {
    Bucket(PageOut& out, size_t ps) : builder(out, ps) {}
    TreeBuilder builder;
    std::vector<Open> pages;
    Bytes key;  // its name in the bucket below it on the stack
    pgid root = 0;
    uint64_t sequence = 0;
    int inlined = 0;  // inline buckets from the root bucket to this one
    Bytes last;       // the key before, absent at the first
    pgid home = 0;    // the leaf that holds its entry
  };

  // The page that holds the entries being read: an inline bucket's is its parent's leaf.
  static pgid leafId(const Bucket& b) { return b.root == 0 ? b.home : b.pages.back().page.id(); }

  void page(Bucket& b, pgid id) {
    checkTreeDepth(int(b.pages.size()), id);
    if (++visited_ > tx_.meta().pgid)
      fatal("page " + std::to_string(id) + ": bucket trees reach pages more than once");
    Page p = tx_.page(id);
    if (!p.isBranch() && !p.isLeaf())
      fatal("page " + std::to_string(id) + ": invalid type in a bucket tree: " + p.typeName());
    b.pages.push_back({p, 0});
  }

  // Element i of a leaf: a pair for the builder, or a nested bucket whose copy begins.
  Error entry(Bucket& b, Page leaf, size_t i) {
    LeafElem e = leaf.leafElement(i);
    // The builder lays entries out as they come: out of order, the copy would be damaged.
    if (b.last.present() && e.key.compare(b.last) <= 0)
      return Error::make(
          ErrorKind::corruption,
          "page " + std::to_string(b.pages.empty() ? 0 : leafId(b)) + ": keys out of order");
    b.last = e.key;
    if (!(e.flags & bucketLeafFlag)) {
      b.builder.add(e.key, e.value);
      return Error();
    }
    if (e.value.size() < bucketHeaderSize) fatal("page " + std::to_string(leaf.id()) + ": bucket value too short");
    BucketHeader h = BucketHeader::decode(e.value.data());
    if (h.root == 0 && e.value.size() < bucketHeaderSize + pageHeaderSize)
      fatal("page " + std::to_string(leaf.id()) + ": inline bucket value too short");
    if (Error err = roots_.enter(tx_, h.root)) return err;
    Bucket& child = buckets_.emplace_back(out_, ps_);
    child.key = e.key;
    child.home = leafId(b);
    child.root = h.root;
    child.sequence = h.sequence;
    child.inlined = b.inlined + (h.root == 0);
    if (h.root == 0) {
      if (child.inlined > maxTreeDepth * 64) fatal("buckets nested deeper than any file holds");
      child.pages.push_back({Page(e.value.data() + bucketHeaderSize, e.value.size() - bucketHeaderSize), 0, true});
    } else {
      page(child, h.root);
    }
    return Error();
  }

  const TxImpl& tx_;
  PageOut& out_;
  size_t ps_;
  NestedRoots roots_;
  std::deque<Bucket> buckets_;
  uint64_t visited_ = 0;
};

}  // namespace

std::pair<int64_t, Error> Compactor::run(const Tx::PositionedSink& write) {
  const size_t ps = tx_.pageSize();
  PageOut out(ps, write);
  const auto [root, err] = Copier(tx_, out).root();
  if (err) return {0, err};
  const pgid freelist = out.empty(freelistPageFlag);
  out.flush();
  if (out.error()) return {0, out.error()};

  std::vector<uint8_t> metas(2 * ps, 0);
  for (txid i = 0; i < 2; ++i) {
    Meta m = tx_.meta();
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
