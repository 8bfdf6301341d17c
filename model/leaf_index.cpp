#include "model/leaf_index.h"

#include <algorithm>
#include <cassert>

#include "vorp/fatal.h"

namespace model_detail {

namespace {

// The last of n positions whose value is not above x (0 when none is): upper_bound - 1.
template <class ValueAt, class T>
size_t lastNotAbove(size_t n, const T& x, ValueAt valueAt) {
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (valueAt(mid) <= x)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo == 0 ? 0 : lo - 1;
}

// Pairs of leaf before the first whose key is not less than k, bucket entries left out.
uint64_t pairsBelow(const vorp::Leaf& leaf, std::string_view k) {
  uint64_t n = 0;
  for (size_t e = 0, end = leaf.size(); e < end; ++e) {
    if (leaf.isBucket(e)) continue;
    if (leaf.key(e).view() >= k) break;
    ++n;
  }
  return n;
}

}  // namespace

LeafIndex::LeafIndex(const Snapshot& snapshot, const vorp::Bucket* bucket, IndexHint hint)
    : snapshot_(&snapshot), reader_(bucket), tx_(snapshot.tx().ID()) {
  // Pages that kept their ids across more than one commit may have been freed and reused.
  if (hint.tx == tx_ || hint.tx + 1 == tx_) hint_ = std::move(hint.root);
}

LeafIndex::~LeafIndex() = default;

IndexHint LeafIndex::hint() const { return done_ && root_ ? IndexHint{root_, tx_} : IndexHint{}; }

std::pair<uint64_t, uint64_t> LeafIndex::countLeaf(
    const vorp::Leaf& leaf, const std::function<void(std::string_view)>* onBucket) {
  const size_t entries = leaf.size(), buckets = leaf.bucketCount();
  if (buckets > 0 && onBucket)
    for (size_t i = 0; i < entries; ++i)
      if (leaf.isBucket(i)) (*onBucket)(leaf.key(i).view());
  return {entries - buckets, buckets};
}

void LeafIndex::met() {
  if (++pagesMet_ > reader_.Pages() + 1)
    vorp::fatal(
        "damaged file: a bucket's tree reaches more pages than the file has (a page is reached "
        "twice)");
}

void LeafIndex::push(const vorp::TreePage& p, std::vector<const BranchCounts*> olds) {
  auto counts = std::make_shared<BranchCounts>();
  counts->id = p.id();
  counts->depth = p.depth();
  counts->lowest = p.size() > 0 && reader_.Child(p, 0).isLeaf();
  Frame f{p, std::move(counts), 0, {}, {}};
  if (!f.counts->lowest) {
    for (const BranchCounts* o : olds)
      for (const auto& c : o->children)
        if (c) f.known.emplace(c->id, Known{c, false});
    if (!f.known.empty()) {
      for (size_t i = 0, n = p.size(); i < n; ++i)
        if (auto it = f.known.find(p.child(i)); it != f.known.end()) it->second.matched = true;
      for (const auto& [id, k] : f.known)
        if (!k.matched) f.unmatched.push_back(k.counts.get());
    }
  }
  stack_.push_back(std::move(f));
}

bool LeafIndex::read(size_t leaves, const std::function<void(std::string_view name)>& onBucket) {
  checkLive();
  if (done_) return true;
  auto finish = [&] {
    done_ = true;
    hint_.reset();
    return true;
  };
  if (!started_) {
    started_ = true;
    const vorp::TreePage root = reader_.Root();
    met();
    if (root.isLeaf()) {
      const auto [pairs, buckets] = countLeaf(root.leaf(), &onBucket);
      if (pairs > 0) rootLeaf_ = root.leaf();
      rootLeafBuckets_ = buckets > 0;
      pairs_ = pairs;
      return finish();
    }
    if (hint_ && hint_->id == root.id() && root.id() != 0 && hint_->buckets == 0) {
      root_ = hint_;
      pairs_ = root_->pairs;
      return finish();
    }
    std::vector<const BranchCounts*> olds;
    if (hint_) olds.push_back(hint_.get());
    push(root, std::move(olds));
  }
  auto add = [](BranchCounts& parent, std::shared_ptr<const BranchCounts> child) {
    parent.pairsBefore.push_back(parent.pairs);
    if (child) {
      parent.pairs += child->pairs;
      parent.buckets += child->buckets;
    }
    parent.children.push_back(std::move(child));
  };
  for (size_t read = 0; !stack_.empty() && read < leaves;) {
    Frame& f = stack_.back();
    BranchCounts& counts = *f.counts;
    if (f.next == f.page.size()) {
      std::shared_ptr<const BranchCounts> made = std::move(f.counts);
      stack_.pop_back();
      if (stack_.empty())
        root_ = std::move(made);
      else
        add(*stack_.back().counts, std::move(made));
      continue;
    }
    const size_t i = f.next++;
    if (counts.lowest) {
      const vorp::TreePage leaf = reader_.Child(f.page, i);
      met();
      if (!leaf.isLeaf()) continue;  // a damaged tree's branch among leaves: left out
      const auto [pairs, buckets] = countLeaf(leaf.leaf(), &onBucket);
      counts.pairs += pairs;
      counts.buckets += buckets;
      pairs_ += pairs;
      ++read;
      continue;
    }
    // A child the hint knows by its id is the same page; one holding sub-buckets is read
    // again for their names, with its old self as the one it may share children with.
    std::vector<const BranchCounts*> olds;
    const uint64_t id = f.page.child(i);
    if (auto it = id != 0 ? f.known.find(id) : f.known.end(); it != f.known.end()) {
      if (it->second.counts->buckets == 0) {
        pairs_ += it->second.counts->pairs;
        add(counts, it->second.counts);
        continue;
      }
      olds.push_back(it->second.counts.get());
    } else {
      olds = f.unmatched;
    }
    const vorp::TreePage child = reader_.Child(f.page, i);
    met();
    if (child.isLeaf()) {
      add(counts, nullptr);  // a damaged tree's leaf among branches: left out, in its place
      continue;
    }
    push(child, std::move(olds));  // f and counts are not used past here: the stack may move
  }
  return stack_.empty() ? finish() : false;
}

const LeafIndex::Leaves& LeafIndex::leavesOf(const BranchCounts& b) const {
  auto it =
      std::find_if(kept_.begin(), kept_.end(), [&](const Leaves& l) { return l.branch == &b; });
  if (it == kept_.end()) {
    Leaves made{&b, {}};
    const vorp::TreePage page = reader_.At(b.id, b.depth);
    uint64_t before = 0;
    for (size_t i = 0, n = page.size(); i < n; ++i) {
      const vorp::TreePage leaf = reader_.Child(page, i);
      if (!leaf.isLeaf()) continue;  // left out, as when counted
      const auto [pairs, buckets] = countLeaf(leaf.leaf(), nullptr);
      if (pairs == 0) continue;
      made.records.push_back({leaf.leaf(), before, buckets > 0});
      before += pairs;
    }
    if (kept_.size() == kLeavesKept) kept_.pop_back();
    kept_.insert(kept_.begin(), std::move(made));
  } else if (it != kept_.begin()) {
    std::rotate(kept_.begin(), it, it + 1);
  }
  return kept_.front();
}

std::pair<const BranchCounts*, uint64_t> LeafIndex::branchOf(size_t i) const {
  const BranchCounts* b = root_.get();
  uint64_t before = 0;
  while (!b->lowest) {
    // Children of no pairs are never the last with pairsBefore not above i - before.
    const size_t j = lastNotAbove(b->pairsBefore.size(), i - before,
                                  [&](size_t c) { return b->pairsBefore[c]; });
    before += b->pairsBefore[j];
    b = b->children[j].get();
  }
  return {b, before};
}

std::pair<const vorp::Leaf*, size_t> LeafIndex::locate(size_t i) const {
  checkLive();
  assert(done_ && i < pairs_);
  const vorp::Leaf* leaf = &*rootLeaf_;
  bool hasBuckets = rootLeafBuckets_;
  size_t want = i;
  if (!rootLeaf_) {
    const auto [b, before] = branchOf(i);
    const std::vector<LeafRecord>& records = leavesOf(*b).records;
    const uint64_t rel = i - before;
    const LeafRecord& r = records[lastNotAbove(records.size(), rel,
                                               [&](size_t k) { return records[k].pairsBefore; })];
    leaf = &r.leaf;
    hasBuckets = r.hasBuckets;
    want = static_cast<size_t>(rel - r.pairsBefore);
  }
  if (!hasBuckets) return {leaf, want};
  for (size_t e = 0;; ++e)
    if (!leaf->isBucket(e) && want-- == 0) return {leaf, e};
}

std::string_view LeafIndex::key(size_t i) const {
  auto [leaf, e] = locate(i);
  return leaf->key(e).view();
}

std::string_view LeafIndex::value(size_t i) const {
  auto [leaf, e] = locate(i);
  return leaf->value(e).view();
}

size_t LeafIndex::lowerBound(std::string_view k) const {
  checkLive();
  if (rootLeaf_) return pairsBelow(*rootLeaf_, k);
  if (!root_) return 0;
  // Down the branches: the last child whose first key is not above k holds the answer, or
  // it is the first pair after that child.
  const BranchCounts* b = root_.get();
  uint64_t before = 0;
  while (!b->lowest) {
    if (b->children.empty()) return before;
    const vorp::TreePage page = reader_.At(b->id, b->depth);
    const size_t j = lastNotAbove(std::min(page.size(), b->children.size()), k,
                                  [&](size_t c) { return page.key(c).view(); });
    before += b->pairsBefore[j];
    b = b->children[j].get();
    if (!b) return before;  // left out: it holds no pairs
  }
  const std::vector<LeafRecord>& records = leavesOf(*b).records;
  if (records.empty() || records[0].leaf.key(0).view() > k) return before;
  const LeafRecord& r = records[lastNotAbove(
      records.size(), k, [&](size_t c) { return records[c].leaf.key(0).view(); })];
  return before + r.pairsBefore + pairsBelow(r.leaf, k);
}

}  // namespace model_detail
