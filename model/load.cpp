// Loading the tree from the file, and carrying the open state over from the previous tree.
#include <algorithm>
#include <numeric>

#include "model/tree.h"
#include "model/file_contents.h"
#include "model/seen_buckets.h"
#include "vorp/fatal.h"
#include "vorp/vorp.h"

using vorp::Bytes;
using vorp::Error;

namespace {

// Fills node with every pair of b and, level by level, every sub-bucket below it: one frame
// a level on a stack of its own, so that no depth of nesting reaches the C++ stack's limit.
// A bucket whose pages were read before under another name stops the program.
void readInto(vorp::Bucket& b, Bucket& node, model_detail::SeenBuckets& seen) {
  struct Level {
    vorp::Bucket* engine;
    vorp::Cursor cursor;
    Bucket* node;
    bool started = false;
  };
  std::vector<Level> stack;
  stack.push_back({&b, b.Cursor(), &node});
  while (!stack.empty()) {
    Level& level = stack.back();
    // Every byte is copied out here: the engine's bytes die with the transaction.
    const auto [key, value] = level.started ? level.cursor.Next() : level.cursor.First();
    level.started = true;
    if (key.absent()) {
      stack.pop_back();
      continue;
    }
    if (value.present()) {
      level.node->addPair(key.view(), value.view());
      continue;
    }
    // A damaged file: the lookup by this bucket's name finds another entry (a pair of the
    // same name before it). What cannot be opened is left out.
    vorp::Bucket* nested = level.engine->Nested(key);
    if (!nested) continue;
    if (!seen.firstVisit(*nested)) vorp::fatal(model_detail::readTwice(key.view()));
    auto child = std::make_unique<Bucket>();
    child->setName(key.str());
    Bucket& added = level.node->addBucket(std::move(child));
    stack.push_back({nested, nested->Cursor(), &added});
  }
}

}  // namespace

std::unique_ptr<Bucket> readBucket(vorp::Bucket* b) {
  auto node = std::make_unique<Bucket>();
  model_detail::SeenBuckets seen;
  seen.firstVisit(*b);
  readInto(*b, *node, seen);
  return node;
}

std::shared_ptr<Tree> Tree::load(vorp::DB& handle) {
  auto tree = std::make_shared<Tree>();
  // A failed transaction or enumeration leaves what was read so far; loading reports nothing.
  (void)handle.View([&](vorp::Tx& tx) -> Error {
    model_detail::SeenBuckets seen;
    return tx.ForEach([&](Bytes name, vorp::Bucket* b) -> Error {
      if (!seen.firstVisit(*b)) vorp::fatal(model_detail::readTwice(name.view()));
      auto node = std::make_unique<Bucket>();
      node->setName(name.str());
      readInto(*b, tree->addBucket(std::move(node)), seen);
      return Error();
    });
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
