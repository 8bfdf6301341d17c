#include "model/session.h"

Session::Session(vorp::DB* handle)
    : handle_(handle),
      tree_(handle ? Tree::load(*handle) : std::make_shared<Tree>()),
      own_(handle ? fileIdOf(handle->Path()) : FileId{}) {}

Session::Session(vorp::DB* handle, std::shared_ptr<Tree> tree)
    : handle_(handle), tree_(std::move(tree)), own_(handle ? fileIdOf(handle->Path()) : FileId{}) {}

const std::shared_ptr<Tree>& Session::reload() {
  std::shared_ptr<Tree> fresh = handle_ ? Tree::load(*handle_) : std::make_shared<Tree>();
  fresh->syncOpenBuckets(*tree_);
  tree_ = std::move(fresh);
  return tree_;
}

vorp::Error Session::view(const std::function<vorp::Error(vorp::Tx&)>& fn) const {
  if (!handle_) return vorp::ErrDatabaseNotOpen;
  return handle_->View(fn);
}

vorp::Error Session::update(const std::function<vorp::Error(vorp::Tx&)>& fn) {
  if (!handle_) return vorp::ErrDatabaseNotOpen;
  return handle_->Update(fn);
}

SearchResult Session::search(const Path& from, SearchDirection direction, const Needle& needle,
                             const SearchProgressFn& progress) const {
  SearchResult r;
  view([&](vorp::Tx& tx) {
    r = searchTree(tx, from, direction, needle, progress);
    return vorp::Error();
  });
  return r;
}

std::optional<Path> Session::goTo(const Path& bucket, std::string_view text) const {
  std::optional<Path> r;
  view([&](vorp::Tx& tx) {
    r = goToTarget(tx, bucket, text);
    return vorp::Error();
  });
  return r;
}

bool Session::reveal(const Path& path) {
  if (std::get<2>(tree_->getGenericFromPath(path))) return false;
  for (size_t i = 1; i < path.size(); ++i) {
    auto [b, err] = tree_->getBucketFromPath(Path(path.begin(), path.begin() + static_cast<ptrdiff_t>(i)));
    if (b && !b->expanded()) b->setExpanded(true);
  }
  return true;
}
