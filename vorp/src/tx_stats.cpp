// Page statistics of a transaction's committed state: one walk over every bucket tree,
// reading pages straight from the map.
#include <string>
#include <unordered_set>
#include <vector>

#include "cursor.h"
#include "db.h"
#include "freelist.h"
#include "vorp/fatal.h"
#include "vorp/stats.h"
#include "tx.h"

namespace vorp {

namespace {

class StatsWalk {
 public:
  explicit StatsWalk(const TxImpl& tx) : tx_(tx) {}

  TxStats run() {
    const DBImpl& db = *tx_.db();
    s_.fileSize = db.sys().fileSize(db.fd());
    s_.pageSize = uint32_t(tx_.pageSize());
    s_.pages = tx_.meta().pgid;
    s_.metaPages = 2;

    Page fl = tx_.page(tx_.meta().freelist);
    s_.freelistPages = uint64_t(fl.overflow()) + 1;
    if (tx_.Writable()) {
      // Only the writer owns the handle's list, and only it knows which ids are pending.
      s_.freePages = db.freelist().ids().size();
      s_.pendingPages = db.freelist().pendingCount();
    } else if (Freelist::readChecked(fl)) {
      Freelist list;
      list.read(fl);
      s_.freePages = list.count();
    }

    tree(tx_.meta().root.root);
    return s_;
  }

 private:
  // One page being read: a page of a bucket tree at its level (1: the root), or the page
  // embedded in an inline bucket's value (level 0, read as a leaf whatever its flags), with
  // the next element to read.
  struct Open {
    Page page;
    int level;
    size_t next = 0;
    uint64_t bytes = 0;  // keys and values of the leaf's elements read so far
  };

  // Every page of every tree, nested buckets and tree levels alike on one stack on the heap.
  // A page reached twice (a damaged file: a bucket inside itself, or two sharing a tree)
  // stops the program, as a read of it would go on for ever or count it twice.
  void tree(pgid id) {
    std::vector<Open> open;
    const auto page = [&](pgid at, int level) {
      checkTreeDepth(level - 1, at);
      if (!seen_.insert(at).second) fatal("page " + std::to_string(at) + ": multiple references");
      if (level > s_.depth) s_.depth = level;
      open.push_back({tx_.page(at), level});
    };
    page(id, 1);
    while (!open.empty()) {
      Open& o = open.back();
      const Page p = o.page;
      if (o.next == 0 && o.level > 0) counted(p);
      if (o.level > 0 && p.isBranch()) {
        if (o.next == p.count()) {
          open.pop_back();
        } else {
          const int level = o.level + 1;
          page(p.branchPgid(o.next++), level);
        }
        continue;
      }
      if (!p.isLeaf() && o.level > 0) {
        open.pop_back();
        continue;
      }
      if (o.next == p.count()) {
        if (o.level > 0) s_.leafBytesUsed += o.bytes;
        open.pop_back();
        continue;
      }
      LeafElem e = p.leafElement(o.next++);
      o.bytes += e.key.size() + e.value.size();
      s_.keyBytes += e.key.size();
      if (!(e.flags & bucketLeafFlag)) {
        s_.pairs++;
        s_.valueBytes += e.value.size();
        continue;
      }
      if (e.value.size() < bucketHeaderSize) continue;
      BucketHeader h = BucketHeader::decode(e.value.data());
      if (h.root != 0) {
        s_.pagedBuckets++;
        page(h.root, 1);
      } else if (e.value.size() >= bucketHeaderSize + pageHeaderSize) {
        s_.inlineBuckets++;
        open.push_back({Page(e.value.data() + bucketHeaderSize, e.value.size() - bucketHeaderSize), 0});
      }
    }
  }

  // A page of a tree by its kind, with what its header and elements take.
  void counted(Page p) {
    const uint64_t total = (uint64_t(p.overflow()) + 1) * tx_.pageSize();
    s_.overflowPages += p.overflow();
    uint64_t used = pageHeaderSize + uint64_t(p.count()) * leafPageElementSize;
    if (p.isBranch()) {
      s_.branchPages++;
      for (size_t i = 0; i < p.count(); i++) used += p.branchKey(i).size();
      s_.branchBytesUsed += used;
      s_.branchBytesTotal += total;
    } else if (p.isLeaf()) {
      s_.leafPages++;
      s_.leafBytesUsed += used;
      s_.leafBytesTotal += total;
    }
  }

  const TxImpl& tx_;
  TxStats s_;
  std::unordered_set<pgid> seen_;
};

}  // namespace

TxStats TxImpl::Stats() const { return StatsWalk(*this).run(); }

}  // namespace vorp
