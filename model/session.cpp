/*
 * Keeps a tree and the read transaction behind its views in step while the file changes. A write
 * runs through update, which ends the snapshot, makes the change and has reload build the next
 * snapshot and tree as a pair. Reads go through view, which borrows the live snapshot or else
 * opens a transaction for that one call. Stepped searches share the snapshot object, so they can
 * outlast a reload and learn of its end through live().
 */
#include "model/session.h"

// openTree runs in the middle of construction: it uses handle_ and assigns snapshot_, so both must
// stay declared before tree_.
Session::Session(vorp::DB* handle)
    : handle_(handle),
      tree_(handle ? openTree() : std::make_shared<Tree>()),
      own_(handle ? fileIdOf(handle->Path()) : FileId{}) {}

Session::Session(vorp::DB* handle, std::shared_ptr<Tree> tree)
    : handle_(handle), tree_(std::move(tree)), own_(handle ? fileIdOf(handle->Path()) : FileId{}) {}

Session::~Session() {
  // Every transaction ends before the handle may be closed, even if a caller keeps a tree.
  sizes_.reset();
  if (snapshot_) snapshot_->end();
}

std::shared_ptr<Tree> Session::openTree() {
  if (snapshot_) snapshot_->end();
  auto [tx, err] = handle_->Begin(false);
  snapshot_ = std::make_shared<model_detail::Snapshot>(err ? nullptr : std::move(tx));
  return Tree::open(snapshot_);
}

const std::shared_ptr<Tree>& Session::reload() {
  std::shared_ptr<Tree> old = std::move(tree_);
  tree_ = handle_ ? openTree() : std::make_shared<Tree>();
  tree_->syncOpenBuckets(*old);
  return tree_;
}

vorp::Error Session::view(const std::function<vorp::Error(vorp::Tx&)>& fn) const {
  if (!handle_) return vorp::ErrDatabaseNotOpen;
  if (snapshot_ && snapshot_->live()) return fn(snapshot_->tx());
  return handle_->View(fn);
}

vorp::Error Session::update(const std::function<vorp::Error(vorp::Tx&)>& fn, const std::function<void(Tree&)>& onDone) {
  if (!handle_) return vorp::ErrDatabaseNotOpen;
  if (snapshot_) snapshot_->end();
  const vorp::Error err = handle_->Update(fn);
  // The old tree is changed before the reload because open state is matched by name: a bucket
  // renamed here is found again under its new name.
  if (!err && onDone) onDone(*tree_);
  // Needed after a failed write too, since the old tree's snapshot has already ended.
  reload();
  return err;
}

SizeCache& Session::sizes() {
  // Comparing addresses is enough: the cache shares ownership of its snapshot, so a newer one
  // cannot have been given the same address.
  if (!sizes_ || sizes_->snapshot() != snapshot_.get())
    sizes_ = std::make_unique<SizeCache>(snapshot_);
  return *sizes_;
}

SearchResult Session::search(const Path& from, SearchDirection direction, const Needle& needle,
                             const SearchProgressFn& progress) const {
  SearchResult r;
  // A transaction that cannot begin finds nothing: r stays as it is.
  (void)view([&](vorp::Tx& tx) {
    r = searchTree(tx, from, direction, needle, progress);
    return vorp::Error();
  });
  return r;
}

std::unique_ptr<SnapshotSearch> Session::startSearch(const Path& from, SearchDirection direction,
                                                     const Needle& needle) const {
  if (snapshot_ && snapshot_->live())
    return std::make_unique<SnapshotSearch>(snapshot_, from, direction, needle);
  return std::make_unique<SnapshotSearch>(search(from, direction, needle));
}

SnapshotSearch::SnapshotSearch(std::shared_ptr<model_detail::Snapshot> snapshot, const Path& from,
                               SearchDirection direction, Needle needle)
    : snapshot_(std::move(snapshot)),
      search_(std::make_unique<TreeSearch>(snapshot_->tx(), from, direction, std::move(needle))) {}

bool SnapshotSearch::step(Clock::time_point deadline) {
  if (!search_) return true;
  if (!snapshot_->live()) {
    result_.outcome = SearchOutcome::Stopped;
  } else if (search_->step(deadline)) {
    result_ = search_->result();
  } else {
    return false;
  }
  // result_ is settled by now. A null search_ marks the end: later steps return true at once and
  // progress() gives the empty default.
  search_.reset();
  return true;
}

const SearchProgress& SnapshotSearch::progress() const {
  static const SearchProgress none;
  return search_ ? search_->progress() : none;
}

GoToResult Session::goTo(const Path& bucket, std::string_view text) const {
  GoToResult r;
  // A transaction that cannot begin finds nothing: r stays as it is.
  (void)view([&](vorp::Tx& tx) {
    r = goToTarget(tx, bucket, text);
    return vorp::Error();
  });
  return r;
}

bool Session::reveal(const Path& path) {
  if (!tree_->getGenericFromPath(path)) return false;
  // One walk down to the item's parent, then the buckets on the way are opened from the
  // deepest up: each opening then changes the counts of its parent only, however deep.
  std::vector<Bucket*> way;
  // For {a, b, k} way becomes a, b: the item k itself is not opened, and a one-element path opens
  // nothing.
  Bucket* b = path.size() > 1 ? tree_->getBucket(path[0]).item : nullptr;
  for (size_t i = 1; b && i < path.size(); ++i) {
    way.push_back(b);
    b = i + 1 < path.size() ? b->getBucket(path[i]).item : nullptr;
  }
  for (auto it = way.rbegin(); it != way.rend(); ++it)
    if (!(*it)->expanded()) (*it)->setExpanded(true);
  return true;
}
