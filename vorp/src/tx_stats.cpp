// Page statistics of a transaction's committed state and the sizes of one bucket's subtree:
// one walk over bucket trees, reading pages straight from the map, serves both.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bucket.h"
#include "cursor.h"
#include "db.h"
#include "freelist.h"
#include "tx.h"
#include "vorp/fatal.h"
#include "vorp/size.h"
#include "vorp/stats.h"

namespace vorp {

namespace {

// What a walk of trees finds: a subtree's sizes and, for the statistics, the fill of its
// branch and leaf pages.
struct Tally {
  SubtreeSize size;
  uint64_t leafBytesUsed = 0;
  uint64_t leafBytesTotal = 0;
  uint64_t branchBytesUsed = 0;
  uint64_t branchBytesTotal = 0;
};

// Pages already read, by id: a short list for a small subtree, then one bit a page, so a
// file of millions of pages costs a few hundred KiB and a small bucket's walk nothing like
// it. Only ids of pages that lie in the file (or the writer's own) are marked.
class SeenPages {
 public:
  // False when id was marked before.
  bool mark(pgid id) {
    if (bits_.empty()) {
      if (std::find(few_.begin(), few_.end(), id) != few_.end()) return false;
      if (few_.size() < kFew) {
        few_.push_back(id);
        return true;
      }
      for (pgid f : few_) set(f);
      few_ = {};
    }
    return set(id);
  }

 private:
  static constexpr size_t kFew = 64;

  bool set(pgid id) {
    const size_t word = size_t(id / 64);
    if (word >= bits_.size()) bits_.resize(word + word / 2 + 1, 0);
    const uint64_t bit = uint64_t(1) << (id % 64);
    if (bits_[word] & bit) return false;
    bits_[word] |= bit;
    return true;
  }

  std::vector<pgid> few_;
  std::vector<uint64_t> bits_;
};

}  // namespace

// Every page of the trees below a start, each once, nested buckets and tree levels alike on
// one stack on the heap, a bounded number of pages at a time. A page reached twice (a damaged
// file: a bucket inside itself, or two sharing a tree) ends the walk, as reading on would go
// on for ever or count it twice. With OnDamage::stop, damage stops the program as a read of
// the page would (the statistics); with report, it ends the walk with an error (the sizes).
class SizeWalkImpl {
 public:
  enum class OnDamage { stop, report };

  SizeWalkImpl(const TxImpl& tx, OnDamage onDamage, SizeReach reach = SizeReach::subtree)
      : tx_(tx), onDamage_(onDamage), nested_(reach == SizeReach::subtree) {}

  // A paged tree at its root, or the embedded page of an inline bucket.
  void tree(pgid root) { page(root, 1, 0); }
  void embedded(Page p) { inlined(p, 0, 0); }

  // Reads pages until about budget more have been opened or the walk ends; true once ended.
  bool step(size_t budget) {
    const uint64_t stopAt =
        budget >= UINT64_MAX - opened_ ? UINT64_MAX : opened_ + (budget ? budget : 1);
    while (!open_.empty() && opened_ < stopAt) advance();
    return done();
  }
  bool done() const { return open_.empty(); }
  const Tally& tally() const { return t_; }
  const Error& err() const { return err_; }
  void fail(Error e) {
    err_ = std::move(e);
    open_.clear();
  }

 private:
  // One page being read: a page of a bucket tree at its level (1: the root), or the page
  // embedded in an inline bucket's value (level 0, read as a leaf whatever its flags), with
  // the level of buckets it belongs to (0: the start) and the next element to read.
  struct Open {
    Page page;
    int level;
    int nest;
    size_t next = 0;
    uint64_t bytes = 0;  // keys and values of the leaf's elements read so far
  };

  // Damage: stops the program or ends the walk; false (the page is not read).
  bool damaged(const std::string& message) {
    if (onDamage_ == OnDamage::stop) fatal(message);
    fail(Error::make(ErrorKind::corruption, message));
    return false;
  }

  // The page of an inline bucket found in leaf home (0: the start), read as a leaf.
  void inlined(Page p, pgid home, int nest) {
    if (onDamage_ == OnDamage::report && p.firstElementOutside())
      return (void)damaged("page " + std::to_string(home) +
                           ": an inline bucket's element lies outside it");
    if (nest > t_.size.nesting) t_.size.nesting = nest;
    open_.push_back({p, 0, nest});
  }

  void page(pgid at, int level, int nest) {
    Page p;
    if (onDamage_ == OnDamage::stop) {
      checkTreeDepth(level - 1, at);
      p = tx_.page(at);
    } else {
      if (level - 1 >= maxTreeDepth)
        return (void)damaged("page " + std::to_string(at) + ": tree deeper than " +
                             std::to_string(maxTreeDepth) + " levels");
      p = tx_.pageIfInFile(at);
      if (!p) return (void)damaged("page " + std::to_string(at) + " lies outside the file");
      if ((p.isBranch() || p.isLeaf()) && p.firstElementOutside())
        return (void)damaged("page " + std::to_string(at) + ": element " +
                             std::to_string(*p.firstElementOutside()) + " lies outside the page");
    }
    if (!seen_.mark(at))
      return (void)damaged("page " + std::to_string(at) + ": multiple references");
    if (onDamage_ == OnDamage::report && !p.isBranch() && !p.isLeaf())
      return (void)damaged("page " + std::to_string(at) + ": invalid type: " + p.typeName());
    if (level > t_.size.depth) t_.size.depth = level;
    if (nest > t_.size.nesting) t_.size.nesting = nest;
    ++opened_;
    counted(p);
    open_.push_back({p, level, nest});
  }

  // One step on the page on top: the next child of a branch, or the elements of a leaf up
  // to the next bucket, whose tree comes next.
  void advance() {
    Open& o = open_.back();
    const Page p = o.page;
    if (o.level > 0 && p.isBranch()) {
      if (o.next == p.count()) {
        open_.pop_back();
      } else {
        const int level = o.level + 1, nest = o.nest;
        page(p.branchPgid(o.next++), level, nest);
      }
      return;
    }
    if (!p.isLeaf() && o.level > 0) {
      open_.pop_back();
      return;
    }
    SubtreeSize& s = t_.size;
    const size_t count = p.count();
    while (o.next < count) {
      const LeafElem e = p.leafElement(o.next++);
      o.bytes += e.key.size() + e.value.size();
      s.keyBytes += e.key.size();
      if (!(e.flags & bucketLeafFlag)) {
        s.pairs++;
        s.valueBytes += e.value.size();
        continue;
      }
      if (e.value.size() < bucketHeaderSize) {
        if (onDamage_ == OnDamage::report) return (void)damaged(bucketTooShort(e));
        continue;  // the statistics pass over it, as they always have
      }
      const BucketHeader h = BucketHeader::decode(e.value.data());
      const int nest = o.nest + 1;
      if (!nested_) {
        s.buckets++;
        s.inlineBuckets += h.root == 0;
        continue;
      }
      if (h.root != 0) {
        s.buckets++;
        page(h.root, 1, nest);
        return;  // o may have moved: the child's pages come first
      }
      if (e.value.size() >= bucketHeaderSize + pageHeaderSize) {
        s.buckets++;
        s.inlineBuckets++;
        inlined(Page(e.value.data() + bucketHeaderSize, e.value.size() - bucketHeaderSize), home(),
                nest);
        return;
      }
      if (onDamage_ == OnDamage::report) return (void)damaged(bucketTooShort(e));
    }
    if (o.level > 0) t_.leafBytesUsed += o.bytes;
    open_.pop_back();
  }

  // The page that holds the elements on top: an inline bucket's is the leaf it lies in
  // (0: the start itself is inline).
  pgid home() const {
    for (size_t i = open_.size(); i-- > 0;)
      if (open_[i].level > 0) return open_[i].page.id();
    return 0;
  }
  std::string bucketTooShort(const LeafElem& e) const {
    return "page " + std::to_string(home()) + ": bucket value of " +
           std::to_string(e.value.size()) + " bytes is too short";
  }

  // A page of a tree by its kind, with what its header and elements take.
  void counted(Page p) {
    const uint64_t total = (uint64_t(p.overflow()) + 1) * tx_.pageSize();
    SubtreeSize& s = t_.size;
    uint64_t used = pageHeaderSize + uint64_t(p.count()) * leafPageElementSize;
    if (p.isBranch()) {
      s.branchPages++;
      s.overflowPages += p.overflow();
      s.bytes += total;
      for (size_t i = 0; i < p.count(); i++) used += p.branchKey(i).size();
      t_.branchBytesUsed += used;
      t_.branchBytesTotal += total;
    } else if (p.isLeaf()) {
      s.leafPages++;
      s.overflowPages += p.overflow();
      s.bytes += total;
      t_.leafBytesUsed += used;
      t_.leafBytesTotal += total;
    } else {
      // Stats counts a page of no tree type by its overflow alone, as it always has.
      s.overflowPages += p.overflow();
      s.bytes += uint64_t(p.overflow()) * tx_.pageSize();
    }
  }

  const TxImpl& tx_;
  OnDamage onDamage_;
  bool nested_;  // the trees of buckets below are read too
  Tally t_;
  SeenPages seen_;
  std::vector<Open> open_;
  uint64_t opened_ = 0;  // pages opened so far
  Error err_;
};

TxStats TxImpl::Stats() const {
  TxStats s;
  s.fileSize = db()->sys().fileSize(db()->fd());
  s.pageSize = uint32_t(pageSize());
  s.pages = meta().pgid;
  s.metaPages = 2;

  Page fl = page(meta().freelist);
  s.freelistPages = uint64_t(fl.overflow()) + 1;
  s.freePages = Free().pages;
  if (Writable()) {
    const DBImpl& d = *db();
    d.assertWriter();
    s.pendingPages = d.freelist().pendingCount();
  }

  SizeWalkImpl walk(*this, SizeWalkImpl::OnDamage::stop);
  walk.tree(meta().root.root);
  while (!walk.step(SIZE_MAX)) {
  }
  const Tally& t = walk.tally();
  s.branchPages = t.size.branchPages;
  s.leafPages = t.size.leafPages;
  s.overflowPages = t.size.overflowPages;
  s.depth = t.size.depth;
  s.inlineBuckets = t.size.inlineBuckets;
  s.pagedBuckets = t.size.buckets - t.size.inlineBuckets;
  s.pairs = t.size.pairs;
  s.keyBytes = t.size.keyBytes;
  s.valueBytes = t.size.valueBytes;
  s.leafBytesUsed = t.leafBytesUsed;
  s.leafBytesTotal = t.leafBytesTotal;
  s.branchBytesUsed = t.branchBytesUsed;
  s.branchBytesTotal = t.branchBytesTotal;
  return s;
}

FreeSpace TxImpl::Free() const {
  FreeSpace f;
  if (Writable()) {
    // Only the writer owns the handle's list, and only it knows which ids are pending.
    const DBImpl& d = *db();
    d.assertWriter();
    f.pages = d.freelist().ids().size();
  } else if (Page fl = pageIfInFile(meta().freelist)) {
    f.pages = Freelist::countIn(fl);
  }
  f.bytes = f.pages * uint64_t(pageSize());
  return f;
}

// --- the sizes of one bucket (vorp/size.h)

SizeWalk::SizeWalk(Tx& tx, Bucket* b, SizeReach reach) {
  const TxImpl& t = static_cast<const TxImpl&>(tx);
  impl_ = std::make_unique<SizeWalkImpl>(t, SizeWalkImpl::OnDamage::report, reach);
  if (!t.db()) {
    impl_->fail(ErrTxClosed);
    return;
  }
  if (t.Writable()) {
    impl_->fail(
        Error::make(ErrorKind::invalidArgument, "sizes are measured in a read-only transaction"));
    return;
  }
  const BucketImpl& bucket = b ? static_cast<const BucketImpl&>(*b) : t.root();
  if (bucket.header().root != 0) {
    impl_->tree(bucket.header().root);
  } else if (bucket.page()) {
    impl_->embedded(bucket.page());
  }
}

SizeWalk::SizeWalk(SizeWalk&&) noexcept = default;
SizeWalk& SizeWalk::operator=(SizeWalk&&) noexcept = default;
SizeWalk::~SizeWalk() = default;
bool SizeWalk::Step(size_t pages) { return impl_->step(pages); }
bool SizeWalk::Done() const { return impl_->done(); }
const SubtreeSize& SizeWalk::Size() const { return impl_->tally().size; }
const Error& SizeWalk::Err() const { return impl_->err(); }

std::pair<SubtreeSize, Error> Tx::Measure(vorp::Bucket* b) {
  SizeWalk walk(*this, b);
  while (!walk.Step(SIZE_MAX)) {
  }
  return {walk.Size(), walk.Err()};
}

}  // namespace vorp
