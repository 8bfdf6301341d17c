#include "model/leaf_index.h"

#include <algorithm>

namespace model_detail {

LeafIndex::LeafIndex(const Snapshot& snapshot, const vorp::Bucket* bucket)
    : snapshot_(&snapshot), cursor_(std::make_unique<vorp::LeafCursor>(bucket)) {}

void LeafIndex::append(const Record& r) {
  if (chunks_.empty() || chunks_.back().size() == kChunk) chunks_.emplace_back();
  chunks_.back().push_back(r);
  ++size_;
}

bool LeafIndex::read(size_t leaves, const std::function<void(std::string_view name)>& onBucket) {
  checkLive();
  for (size_t n = 0; n < leaves && cursor_; ++n) {
    std::optional<vorp::Leaf> leaf = started_ ? cursor_->Next() : cursor_->First();
    started_ = true;
    if (!leaf) {
      cursor_.reset();
      break;
    }
    const size_t entries = leaf->size(), buckets = leaf->bucketCount();
    if (buckets > 0)
      for (size_t i = 0; i < entries; ++i)
        if (leaf->isBucket(i)) onBucket(leaf->key(i).view());
    if (buckets == entries) continue;  // only sub-buckets: no pair to find here
    append(Record{*leaf, pairs_, buckets > 0 ? 1u : 0u});
    pairs_ += entries - buckets;
  }
  return done();
}

std::pair<const LeafIndex::Record*, size_t> LeafIndex::locate(size_t i) const {
  checkLive();
  // The last record with pairsBefore <= i.
  size_t lo = 0, hi = size_;
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (record(mid).pairsBefore <= i) lo = mid;
    else hi = mid;
  }
  const Record& r = record(lo);
  size_t want = i - r.pairsBefore;
  if (!r.hasBuckets) return {&r, want};
  for (size_t e = 0;; ++e)
    if (!r.leaf.isBucket(e) && want-- == 0) return {&r, e};
}

std::string_view LeafIndex::key(size_t i) const {
  auto [r, e] = locate(i);
  return r->leaf.key(e).view();
}

std::string_view LeafIndex::value(size_t i) const {
  auto [r, e] = locate(i);
  return r->leaf.value(e).view();
}

size_t LeafIndex::lowerBound(std::string_view k) const {
  checkLive();
  // The last leaf whose first key is not above k holds the answer, or it is the first pair
  // of the leaf after it.
  size_t lo = 0, hi = size_;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (record(mid).leaf.key(0).view() <= k) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return 0;
  const Record& r = record(lo - 1);
  size_t pair = r.pairsBefore;
  for (size_t e = 0, n = r.leaf.size(); e < n; ++e) {
    if (r.leaf.isBucket(e)) continue;
    if (r.leaf.key(e).view() >= k) return pair;
    ++pair;
  }
  return pair;
}

}  // namespace model_detail
