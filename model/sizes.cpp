/*
 * Measures buckets in slices bounded by a deadline and keeps what it learns by path. A listing
 * goes through three stages that later calls resume: reading the names, walking the bucket's own
 * tree, then measuring each child through measureSubtree. Page walks run in work, and walking_
 * holds the one unfinished position. Finished figures stay in the maps, so they can still be
 * returned after the snapshot has ended, while new work needs it live.
 */
#include "model/sizes.h"

#include <utility>

namespace {

// Pages a walk reads, and entries a listing names, between two looks at the clock: well
// under a millisecond of work, and the whole of a small bucket's.
constexpr size_t kSlicePages = 256;
constexpr size_t kSliceEntries = 512;

const vorp::Error& bucketGone() {
  static const vorp::Error e = vorp::Error::make(vorp::ErrorKind::notFound, "Bucket Not Found");
  return e;
}

}  // namespace

vorp::SubtreeSize SizeListing::total() const {
  vorp::SubtreeSize t = own.size;
  for (const Child& c : children) t.addChild(c.measured.size);
  return t;
}

// The one walk part-way: what it measures, and for a listing not yet named, its cursor.
struct SizeCache::Walking {
  Path path;
  vorp::SizeReach reach;
  // Either walk or naming is set, not both: a listing's naming and its own-tree walk have the same
  // path and reach, so this is what tells them apart.
  std::optional<vorp::SizeWalk> walk;
  std::optional<vorp::Cursor> naming;  // a listing's names being read
  bool started = false;                // naming has read its first entry
};

SizeCache::SizeCache(std::shared_ptr<model_detail::Snapshot> snapshot)
    : snapshot_(std::move(snapshot)) {}
SizeCache::~SizeCache() = default;

uint64_t SizeCache::fileBytes() const {
  return snapshot_ && snapshot_->live() ? uint64_t(snapshot_->tx().Size()) : 0;
}

vorp::FreeSpace SizeCache::freeSpace() const {
  return snapshot_ && snapshot_->live() ? snapshot_->tx().Free() : vorp::FreeSpace();
}

const Measured* SizeCache::subtree(const Path& path) const {
  auto it = subtrees_.find(path);
  return it == subtrees_.end() ? nullptr : &it->second;
}

const SizeListing* SizeCache::listing(const Path& path) const {
  auto it = listings_.find(path);
  return it == listings_.end() ? nullptr : &it->second;
}

vorp::Bucket* SizeCache::engineBucket(const Path& path) {
  if (!snapshot_ || !snapshot_->live()) return nullptr;
  // A null handle is remembered too, so a missing bucket is looked up once; the snapshot's state
  // does not change under the answer.
  if (auto it = handles_.find(path); it != handles_.end()) return it->second;
  // From the parent's handle when it is known (a listing's children), else from the top.
  vorp::Bucket* from = snapshot_->tx().Root();
  // With {a, b} known, {a, b, c} is looked up as c alone from that handle.
  std::span<const std::string> names(path);
  if (!path.empty()) {
    auto parent = handles_.find(Path(path.begin(), path.end() - 1));
    if (parent != handles_.end() && parent->second) {
      from = parent->second;
      names = names.last(1);
    }
  }
  vorp::Bucket* b = vorp::WalkPath(from, names).bucket;
  handles_.emplace(path, b);
  return b;
}

void SizeCache::work(Measured& m, const Path& path, vorp::SizeReach reach,
                     Clock::time_point deadline) {
  if (m.done) return;
  if (!walking_ || walking_->path != path || walking_->reach != reach || !walking_->walk) {
    vorp::Bucket* b = engineBucket(path);
    if (!b) {
      m.done = true;
      m.err = bucketGone();
      return;
    }
    walking_ = std::make_unique<Walking>(
        Walking{path, reach, vorp::SizeWalk(snapshot_->tx(), b, reach), {}});
  }
  vorp::SizeWalk& walk = *walking_->walk;
  // The step comes before the look at the clock, so even a deadline already past moves the walk on
  // by one slice.
  while (!walk.Step(kSlicePages) && Clock::now() < deadline) {
  }
  // Assigned, not added: the walk keeps its own running total, and the figure may fall back when a
  // dropped walk has started over.
  m.size = walk.Size();
  if (walk.Done()) {
    m.done = true;
    m.err = walk.Err();
    walking_.reset();
  }
}

const Measured& SizeCache::measureSubtree(const Path& path, Clock::time_point deadline) {
  Measured& m = subtrees_[path];
  if (m.done) return m;
  // A listing that ended with an error is passed over, as its total may lack what was not
  // measured.
  if (const SizeListing* l = listing(path); l && l->done && !l->err) {
    m = {l->total(), true, {}};
    return m;
  }
  if (!snapshot_ || !snapshot_->live()) {
    m.done = true;
    m.err = vorp::ErrTxClosed;
    return m;
  }
  work(m, path, vorp::SizeReach::subtree, deadline);
  return m;
}

const SizeListing& SizeCache::measureListing(const Path& path, Clock::time_point deadline) {
  SizeListing& l = listings_[path];
  auto fail = [&](vorp::Error e) -> const SizeListing& {
    l.err = std::move(e);
    l.done = true;
    return l;
  };
  if (l.done) return l;
  if (!snapshot_ || !snapshot_->live()) return fail(vorp::ErrTxClosed);
  if (!l.named) {
    vorp::Bucket* b = engineBucket(path);
    if (!b) return fail(bucketGone());
    // Another measure may have dropped the cursor; the names gathered with it must go, or they
    // would be listed twice.
    if (!walking_ || walking_->path != path || !walking_->naming) {
      // Naming starts over from the first entry.
      l.children.clear();
      walking_ =
          std::make_unique<Walking>(Walking{path, vorp::SizeReach::ownTree, {}, b->Cursor()});
    }
    vorp::Cursor& c = *walking_->naming;
    for (size_t n = 0;; n++) {
      auto [key, value] = walking_->started ? c.Next() : c.First();
      walking_->started = true;
      if (key.absent()) {
        l.named = true;
        walking_.reset();
        break;
      }
      if (value.absent()) l.children.push_back({key.str(), {}});
      // Checked after the entry is taken: a return at n = 511 loses nothing, since the next call
      // goes on with Next().
      if (n % kSliceEntries == kSliceEntries - 1 && Clock::now() >= deadline) return l;
    }
  }
  work(l.own, path, vorp::SizeReach::ownTree, deadline);
  if (l.own.err) return fail(l.own.err);
  while (l.own.done && l.measuredChildren < l.children.size()) {
    SizeListing::Child& child = l.children[l.measuredChildren];
    Path at = path;
    at.push_back(child.name);
    child.measured = measureSubtree(at, deadline);
    if (!child.measured.done) return l;
    l.measuredChildren++;
    // Children already known cost no walk, so the clock is checked between them as well. The last
    // child falls through, which lets the listing finish in this call even past the deadline.
    if (Clock::now() >= deadline && l.measuredChildren < l.children.size()) return l;
  }
  if (l.own.done && l.measuredChildren == l.children.size()) {
    l.done = true;
    subtrees_[path] = {l.total(), true, {}};
  }
  return l;
}
