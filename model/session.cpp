#include "model/session.h"

Session::Session(vorp::DB* handle)
    : handle_(handle), tree_(handle ? Tree::load(*handle) : std::make_shared<Tree>()) {}

Session::Session(vorp::DB* handle, std::shared_ptr<Tree> tree) : handle_(handle), tree_(std::move(tree)) {}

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
