// Page statistics of a transaction's committed state: one walk over every bucket tree,
// reading pages straight from the map.
#include <unordered_set>

#include "cursor.h"
#include "db.h"
#include "freelist.h"
#include "vorp/stats.h"
#include "tx.h"

namespace vorp {

namespace {

class StatsWalk {
 public:
  explicit StatsWalk(const TxImpl& tx) : tx_(tx) {}

  TxStats run() {
    const DBImpl& db = *tx_.db;
    s_.fileSize = db.sys->fileSize(db.file);
    s_.pageSize = uint32_t(tx_.pageSize());
    s_.pages = tx_.meta.pgid;
    s_.metaPages = 2;

    Page fl = tx_.page(tx_.meta.freelist);
    s_.freelistPages = uint64_t(fl.overflow()) + 1;
    if (tx_.writable) {
      // Only the writer owns the handle's list, and only it knows which ids are pending.
      s_.freePages = db.freelist->ids.size();
      s_.pendingPages = db.freelist->pending_count();
    } else if (Freelist::readChecked(fl)) {
      Freelist list;
      list.read(fl);
      s_.freePages = list.count();
    }

    tree(tx_.meta.root.root, 1);
    return s_;
  }

 private:
  // The pages of one bucket tree; a page reached again (a damaged file) is not walked twice.
  void tree(pgid id, int level) {
    if (level > maxTreeDepth || !seen_.insert(id).second) return;
    if (level > s_.depth) s_.depth = level;
    Page p = tx_.page(id);
    const uint64_t total = (uint64_t(p.overflow()) + 1) * tx_.pageSize();
    s_.overflowPages += p.overflow();
    uint64_t used = pageHeaderSize + uint64_t(p.count()) * leafPageElementSize;
    if (p.isBranch()) {
      s_.branchPages++;
      for (size_t i = 0; i < p.count(); i++) used += p.branchKey(i).size();
      s_.branchBytesUsed += used;
      s_.branchBytesTotal += total;
      for (size_t i = 0; i < p.count(); i++) tree(p.branchPgid(i), level + 1);
    } else if (p.isLeaf()) {
      s_.leafPages++;
      s_.leafBytesUsed += used + entries(p);
      s_.leafBytesTotal += total;
    }
  }

  // Counts a leaf's entries and walks its buckets; the bytes of keys and values.
  uint64_t entries(Page leaf) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < leaf.count(); i++) {
      LeafElem e = leaf.leafElement(i);
      bytes += e.key.size() + e.value.size();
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
        tree(h.root, 1);
      } else if (e.value.size() >= bucketHeaderSize + pageHeaderSize) {
        s_.inlineBuckets++;
        entries(Page(e.value.data() + bucketHeaderSize, e.value.size() - bucketHeaderSize));
      }
    }
    return bytes;
  }

  const TxImpl& tx_;
  TxStats s_;
  std::unordered_set<pgid> seen_;
};

}  // namespace

TxStats TxImpl::Stats() const { return StatsWalk(*this).run(); }

}  // namespace vorp
