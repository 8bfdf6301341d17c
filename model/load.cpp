// Loading the tree from the file, and carrying the open state over from the previous tree.
#include <algorithm>
#include <numeric>

#include "model/tree.h"
#include "model/file_contents.h"
#include "vorp/vorp.h"

using vorp::Bytes;
using vorp::Error;

std::unique_ptr<Bucket> readBucket(vorp::Bucket* b) {
  auto node = std::make_unique<Bucket>();
  // Every byte is copied out here: the engine's bytes die with the transaction.
  b->ForEach([&](Bytes key, Bytes value) -> Error {
    if (value.present()) {
      node->addPair(key.view(), value.view());
    } else if (vorp::Bucket* nested = b->Nested(key)) {
      std::unique_ptr<Bucket> child = readBucket(nested);
      child->setName(key.str());
      node->addBucket(std::move(child));
    }
    // else a damaged file: the lookup by this bucket's name finds another entry (a pair of
    // the same name before it). What cannot be opened is left out.
    return Error();
  });
  return node;
}

std::shared_ptr<Tree> Tree::load(vorp::DB& handle) {
  auto tree = std::make_shared<Tree>();
  // A failed transaction or enumeration leaves what was read so far; loading reports nothing.
  handle.View([&](vorp::Tx& tx) -> Error {
    return tx.ForEach([&](Bytes name, vorp::Bucket* b) -> Error {
      std::unique_ptr<Bucket> node = readBucket(b);
      node->setName(name.str());
      tree->addBucket(std::move(node));
      return Error();
    });
  });
  return tree;
}

std::shared_ptr<Tree> Tree::open(std::shared_ptr<model_detail::Source> source) {
  auto tree = std::make_shared<Tree>();
  tree->root_->file_ = std::make_unique<model_detail::FileContents>(source.get());
  tree->source_ = std::move(source);
  tree->root_->load();
  return tree;
}

namespace {

// Indices of list in ascending name order, equal names kept in list order.
std::vector<size_t> byName(const std::vector<std::unique_ptr<Bucket>>& list, bool sorted) {
  std::vector<size_t> idx(list.size());
  std::iota(idx.begin(), idx.end(), size_t{0});
  if (!sorted)
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return list[a]->name() < list[b]->name(); });
  return idx;
}

}  // namespace

// Same result as pairing every sub-bucket with every equally named sub-bucket of shadow (in
// shadow's list order), found by merging both lists in name order instead of comparing all
// pairs of siblings.
void Bucket::copyOpenState(const Bucket& shadow) {
  // Every bucket of a fresh tree starts closed: only a shadow that is or holds an open
  // bucket has anything to carry over, and only then is this one read.
  if (!shadow.anyOpen() && !anyOpen()) return;
  load();
  expanded_ = shadow.expanded_;
  std::vector<size_t> mine = byName(subs_, subsSorted_);
  std::vector<size_t> theirs = byName(shadow.subs_, shadow.subsSorted_);
  size_t j = 0;
  for (size_t i = 0; i < mine.size(); ++i) {
    const std::string& name = subs_[mine[i]]->name_;
    while (j < theirs.size() && shadow.subs_[theirs[j]]->name_ < name) ++j;
    for (size_t k = j; k < theirs.size() && shadow.subs_[theirs[k]]->name_ == name; ++k)
      subs_[mine[i]]->copyOpenState(*shadow.subs_[theirs[k]]);
  }
}

void Bucket::syncOpenBuckets(const Bucket& shadow) {
  copyOpenState(shadow);
  if (isRoot_) expanded_ = true;
  rowsChanged(recount());
}

void Tree::syncOpenBuckets(const Tree& shadow) { root_->syncOpenBuckets(*shadow.root_); }

std::vector<Path> Tree::tallBuckets() const {
  std::vector<Path> out;
  // Only what has been read: a bucket not read yet shows no rows.
  auto walk = [&](auto& self, const Bucket& b) -> void {
    for (const auto& c : b.subs_) {
      if (c->name_.find('\n') != std::string::npos) out.push_back(c->GetPath());
      self(self, *c);
    }
  };
  walk(walk, *root_);
  return out;
}
