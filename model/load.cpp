// Loading the tree from the file, and carrying the open state over from the previous tree.
#include <algorithm>
#include <numeric>

#include "model/tree.h"
#include "model/file_contents.h"
#include "vorp/fatal.h"
#include "vorp/vorp.h"

using vorp::Error;

namespace {

using Step = vorp::BucketWalk::Step;

// Fills root, the hidden one, with every entry the engine's walk by name meets, so with what
// the session's tree reads: a bucket its name does not open is left out, and at the top level
// an entry that opens no bucket is an empty bucket. A bucket whose pages were read before
// under another name stops the program.
void readInto(vorp::Tx& tx, Bucket& root) {
  vorp::BucketWalk walk(tx, nullptr, vorp::BucketWalk::Open::byName);
  std::vector<Bucket*> stack{&root};
  auto addBucket = [&] {
    auto child = std::make_unique<Bucket>();
    child->setName(walk.Key().str());
    return &stack.back()->addBucket(std::move(child));
  };
  for (;;) {
    const Step step = walk.Next();
    if (step == Step::End) break;
    if (step == Step::Leave) {
      stack.pop_back();
    } else if (step == Step::Enter) {
      stack.push_back(addBucket());
    } else if (walk.Depth() == 0) {
      addBucket();
    } else if (step == Step::Pair) {
      // Every byte is copied out here: the engine's bytes die with the transaction.
      stack.back()->addPair(walk.Key().view(), walk.Value().view());
    }
  }
  if (walk.Err()) vorp::fatal(walk.Err().message());
}

}  // namespace

std::shared_ptr<Tree> Tree::load(vorp::DB& handle) {
  auto tree = std::make_shared<Tree>();
  // A transaction that cannot begin leaves the tree empty; loading reports nothing.
  (void)handle.View([&](vorp::Tx& tx) -> Error {
    readInto(tx, *tree->root_);
    return Error();
  });
  return tree;
}

std::shared_ptr<Tree> Tree::open(std::shared_ptr<model_detail::Snapshot> snapshot) {
  auto tree = std::make_shared<Tree>();
  tree->root_->file_ =
      std::make_unique<model_detail::FileContents>(tree->root_.get(), snapshot.get());
  tree->root_->file_->generation = &tree->root_->generation_;
  tree->snapshot_ = std::move(snapshot);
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
  // Pairs of buckets still to match, on a stack of their own (the tree may be deep), taken
  // in the order a walk down the tree would meet them.
  std::vector<std::pair<Bucket*, const Bucket*>> todo{{this, &shadow}};
  std::vector<std::pair<Bucket*, const Bucket*>> found;
  while (!todo.empty()) {
    auto [mineB, shadowB] = todo.back();
    todo.pop_back();
    // What the shadow read of the file may spare this one reading its unchanged pages again.
    if (mineB->unread() && shadowB->file_ && shadowB->file_->index)
      mineB->file_->hint = shadowB->file_->index->hint();
    // Every bucket of a fresh tree starts closed: only a shadow that is or holds an open
    // bucket has anything to carry over, and only then is this one read.
    if (!shadowB->anyOpen() && !mineB->anyOpen()) continue;
    mineB->load();
    mineB->expanded_ = shadowB->expanded_;
    const auto& subs = mineB->subs_;
    const auto& others = shadowB->subs_;
    std::vector<size_t> mine = byName(subs, mineB->subsSorted_);
    std::vector<size_t> theirs = byName(others, shadowB->subsSorted_);
    found.clear();
    size_t j = 0;
    for (size_t i = 0; i < mine.size(); ++i) {
      const std::string& name = subs[mine[i]]->name_;
      while (j < theirs.size() && others[theirs[j]]->name_ < name) ++j;
      for (size_t k = j; k < theirs.size() && others[theirs[k]]->name_ == name; ++k)
        found.emplace_back(subs[mine[i]].get(), others[theirs[k]].get());
    }
    todo.insert(todo.end(), found.rbegin(), found.rend());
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
  // Only what has been read: a bucket not read yet shows no rows. Tree order, on a stack of
  // its own: the buckets still to visit, the next one last.
  std::vector<const Bucket*> todo;
  auto pushSubs = [&](const Bucket& b) {
    for (auto it = b.subs_.rbegin(); it != b.subs_.rend(); ++it) todo.push_back(it->get());
  };
  pushSubs(*root_);
  while (!todo.empty()) {
    const Bucket* c = todo.back();
    todo.pop_back();
    if (c->name_.find('\n') != std::string::npos) out.push_back(c->path());
    pushSubs(*c);
  }
  return out;
}
