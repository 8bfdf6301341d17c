// The walk of nested buckets behind BucketWalk: one cursor a level, kept on the heap.
#include "vorp/walk.h"

#include <deque>
#include <string>

#include "bucket.h"
#include "cursor.h"
#include "nesting.h"
#include "node.h"
#include "tx.h"

namespace vorp {

class BucketWalkImpl {
 public:
  BucketWalkImpl(TxImpl& tx, BucketImpl* from) : top_(from == nullptr) {
    BucketImpl& start = from ? *from : tx.root();
    // The buckets start lies in are on the path too: none of them may come back inside it.
    std::deque<const BucketImpl*> outer;
    for (const BucketImpl* b = &start; b; b = b->outer()) outer.push_front(b);
    for (const BucketImpl* b : outer) {
      if (Error e = roots_.enter(tx, b->header().root)) {
        err_ = e;
        return;
      }
    }
    levels_.emplace_back(&start, 0);
  }

  BucketWalk::Step next() {
    while (!levels_.empty()) {
      Level& l = levels_.back();
      auto [key, value] = l.started ? l.cursor.Next() : l.cursor.First();
      l.started = true;
      if (key.absent()) {
        roots_.leave(l.bucket->header().root);
        levels_.pop_back();
        if (levels_.empty()) break;
        depth_ = levels_.size() - 1;
        return BucketWalk::Step::Leave;
      }
      const pgid leaf = l.leaf();
      if (l.last.present() && key.compare(l.last) <= 0) return fail("page " + std::to_string(leaf) + ": keys out of order");
      l.last = key;
      key_ = key;
      value_ = value;
      depth_ = levels_.size() - 1;
      if (value.present()) {
        if (top_ && levels_.size() == 1) return fail("page " + std::to_string(leaf) + ": a pair at the top level");
        return BucketWalk::Step::Pair;
      }
      BucketImpl* child = nullptr;
      // A writer's opened buckets may hold changes their entries do not show yet.
      if (l.bucket->tx()->Writable()) {
        child = l.bucket->openedChild(key.view());
      }
      if (!child) {
        Bytes raw = l.cursor.keyValue().value;
        if (std::string problem = bucketValueProblem(raw, leaf); !problem.empty()) return fail(problem);
        if (Error e = roots_.enter(*l.bucket->tx(), BucketHeader::decode(raw.data()).root)) return fail(e.message());
        child = l.bucket->openBucket(raw);
      } else if (Error e = roots_.enter(*l.bucket->tx(), child->header().root)) {
        return fail(e.message());
      }
      levels_.emplace_back(child, leaf);
      return BucketWalk::Step::Enter;
    }
    return BucketWalk::Step::End;
  }

  Bytes key() const { return key_; }
  Bytes value() const { return value_; }
  size_t depth() const { return depth_; }
  const Error& err() const { return err_; }

 private:
  struct Level {
    Level(BucketImpl* b, pgid home) : bucket(b), cursor(b), home(home) {}
    // The page that holds the entry at the cursor: an inline bucket's is its parent's leaf.
    pgid leaf() const {
      if (bucket->header().root == 0) return home;
      const ElemRef& e = cursor.here();
      return e.node ? e.node->pgid() : e.page.id();
    }
    BucketImpl* bucket;
    CursorImpl cursor;
    pgid home;
    bool started = false;
    Bytes last;  // the key before, absent at the first
  };

  BucketWalk::Step fail(std::string message) {
    err_ = Error::make(ErrorKind::corruption, std::move(message));
    levels_.clear();
    return BucketWalk::Step::End;
  }

  bool top_;
  NestedRoots roots_;
  std::deque<Level> levels_;
  Bytes key_, value_;
  size_t depth_ = 0;
  Error err_;
};

BucketWalk::BucketWalk(Tx& tx, Bucket* from)
    : impl_(std::make_unique<BucketWalkImpl>(static_cast<TxImpl&>(tx), static_cast<BucketImpl*>(from))) {}
BucketWalk::BucketWalk(BucketWalk&&) noexcept = default;
BucketWalk& BucketWalk::operator=(BucketWalk&&) noexcept = default;
BucketWalk::~BucketWalk() = default;
BucketWalk::Step BucketWalk::Next() { return impl_->next(); }
Bytes BucketWalk::Key() const { return impl_->key(); }
Bytes BucketWalk::Value() const { return impl_->value(); }
size_t BucketWalk::Depth() const { return impl_->depth(); }
const Error& BucketWalk::Err() const { return impl_->err(); }

}  // namespace vorp
