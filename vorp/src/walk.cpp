// The walks of nested buckets: a path of names, and BucketWalk, one cursor a level kept on
// the heap.
#include "vorp/walk.h"

#include <deque>
#include <string>

#include "base/quote.h"
#include "bucket.h"
#include "cursor.h"
#include "nesting.h"
#include "node.h"
#include "tx.h"

namespace vorp {

// Opens one bucket per name, starting at from. On a missing name the result carries no bucket, the
// deepest one reached and the index of the name that failed: with a, b, c and no b in a, that is
// null, a, 1. With no names the result is from itself. way, when given, receives from first and
// then each bucket opened, so it holds i + 1 buckets when name i fails.
PathWalk WalkPath(Bucket* from, std::span<const std::string> names, std::vector<Bucket*>* way) {
  Bucket* b = from;
  if (way) way->push_back(b);
  for (size_t i = 0; i < names.size(); ++i) {
    Bucket* next = b->Nested(Bytes::of(names[i]));
    if (!next) return {nullptr, b, i};
    b = next;
    if (way) way->push_back(b);
  }
  return {b, b, 0};
}

PathWalk WalkPath(Tx& tx, std::span<const std::string> names, std::vector<Bucket*>* way) {
  return WalkPath(tx.Root(), names, way);
}

// The address of the first key stands for the bucket's contents, so two handles reading the same
// page bytes give the same pointer. A bucket with no entries gives nullptr.
const void* SeenBuckets::Contents(const Bucket& b) {
  const Bytes first = static_cast<const BucketImpl&>(b).Cursor().First().first;
  return first.present() ? first.data() : nullptr;
}

// Null contents are let through without being recorded, so empty buckets never count as sharing
// pages however many there are.
Error SeenBuckets::Visit(const void* contents, Bytes name) {
  if (!contents || seen_.insert(contents).second) return Error();
  return Error::make(ErrorKind::corruption, "damaged file: bucket " +
                                                base::quoteString(name.view()) +
                                                " shares its pages with another bucket");
}

// A depth-first walk that can pause at each step: levels_ holds the path from the start to the
// current bucket, and each call resumes the deepest cursor. By name, children open through Nested
// and a repeat is found by contents. Otherwise they open from the raw entry, with key order and
// the roots on the path checked as well.
class BucketWalkImpl {
 public:
  BucketWalkImpl(TxImpl& tx, BucketImpl* from, BucketWalk::Open open)
      : top_(from == nullptr), byName_(open == BucketWalk::Open::byName) {
    BucketImpl& start = from ? *from : tx.root();
    if (byName_) {
      // The top level's entries are names of buckets, not the contents of one. A first
      // visit is never an error.
      if (from) (void)seen_.Visit(*from, Bytes());
    } else {
      // The buckets start lies in are on the path too: none of them may come back inside it.
      std::deque<const BucketImpl*> outer;
      for (const BucketImpl* b = &start; b; b = b->outer()) outer.push_front(b);
      for (const BucketImpl* b : outer) {
        if (Error e = roots_.enter(tx, b->header().root)) {
          // levels_ is still empty here, so the first next() returns End and err() tells why.
          err_ = e;
          return;
        }
      }
    }
    levels_.emplace_back(&start, 0, Bytes());
  }

  BucketWalk::Step next() {
    while (!levels_.empty()) {
      Level& l = levels_.back();
      // A parent's cursor still stands on the child's entry when the child's level is dropped, so
      // Next goes on to the entry after it.
      auto [key, value] = l.started ? l.cursor.Next() : l.cursor.First();
      l.started = true;
      if (key.absent()) {
        // Pairs with the enter made when this level was opened, and must come before pop_back,
        // which destroys l.
        if (!byName_) roots_.leave(l.bucket->header().root);
        key_ = l.name;
        levels_.pop_back();
        // The start has no entry of its own, so its end is End and not Leave.
        if (levels_.empty()) break;
        // Taken after the pop, so Leave reports the same depth as the bucket's Enter: both 0 for a
        // child of the start, whose own pairs come at depth 1.
        depth_ = levels_.size() - 1;
        return BucketWalk::Step::Leave;
      }
      key_ = key;
      value_ = value;
      depth_ = levels_.size() - 1;
      if (byName_) {
        if (value.present()) return BucketWalk::Step::Pair;
        BucketImpl* child = l.bucket->Nested(key);
        // No level is pushed, so the next call goes on with the following key.
        if (!child) return BucketWalk::Step::Unopened;
        if (Error e = seen_.Visit(*child, key)) return fail(std::move(e));
        levels_.emplace_back(child, 0, key);
        return BucketWalk::Step::Enter;
      }
      const pgid leaf = l.leaf();
      // Keys must rise strictly: after a, b a second b fails too.
      if (l.last.present() && key.compare(l.last) <= 0)
        return fail("page " + std::to_string(leaf) + ": keys out of order");
      l.last = key;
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
        // The cursor gives a bucket's entry an absent value, so the header is read from the raw
        // bytes, and only after bucketValueProblem has passed them.
        Bytes raw = l.cursor.keyValue().value;
        if (std::string problem = bucketValueProblem(raw, leaf); !problem.empty()) return fail(problem);
        if (Error e = roots_.enter(*l.bucket->tx(), BucketHeader::decode(raw.data()).root)) return fail(e.message());
        child = l.bucket->openBucket(raw);
      } else if (Error e = roots_.enter(*l.bucket->tx(), child->header().root)) {
        return fail(e.message());
      }
      levels_.emplace_back(child, leaf, key);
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
    Level(BucketImpl* b, pgid home, Bytes name) : bucket(b), cursor(b), home(home), name(name) {}
    // The page that holds the entry at the cursor: an inline bucket's is its parent's leaf.
    pgid leaf() const {
      // The leaf is handed down through levels_: an inline bucket in leaf 7 gets home 7, and so
      // does an inline bucket inside that one.
      if (bucket->header().root == 0) return home;
      const ElemRef& e = cursor.here();
      return e.node ? e.node->pgid() : e.page.id();
    }
    BucketImpl* bucket;
    CursorImpl cursor;
    pgid home;
    Bytes name;  // its entry's key; absent for the walk's start
    bool started = false;
    Bytes last;  // the key before, absent at the first
  };

  BucketWalk::Step fail(std::string message) {
    return fail(Error::make(ErrorKind::corruption, std::move(message)));
  }
  // Clearing levels_ destroys the Level that next() is working on, so callers return at once.
  // Later calls find no levels and return End again, while err_ stays.
  BucketWalk::Step fail(Error e) {
    err_ = std::move(e);
    levels_.clear();
    return BucketWalk::Step::End;
  }

  bool top_;
  bool byName_;
  NestedRoots roots_;  // Open::fromEntry
  SeenBuckets seen_;   // Open::byName
  // Adding at the end of a deque leaves its other elements in place, so the outer levels and their
  // cursors are not moved when a child is entered.
  std::deque<Level> levels_;
  Bytes key_, value_;
  size_t depth_ = 0;
  Error err_;
};

BucketWalk::BucketWalk(Tx& tx, Bucket* from, Open open)
    : impl_(std::make_unique<BucketWalkImpl>(static_cast<TxImpl&>(tx),
                                             static_cast<BucketImpl*>(from), open)) {}
// from is never null on this route, so the rule against pairs at the top level is not applied,
// even when the bucket given is the transaction's root.
BucketWalk::BucketWalk(Bucket& from, Open open)
    : impl_(std::make_unique<BucketWalkImpl>(*static_cast<BucketImpl&>(from).tx(),
                                             &static_cast<BucketImpl&>(from), open)) {}
BucketWalk::BucketWalk(BucketWalk&&) noexcept = default;
BucketWalk& BucketWalk::operator=(BucketWalk&&) noexcept = default;
BucketWalk::~BucketWalk() = default;
BucketWalk::Step BucketWalk::Next() { return impl_->next(); }
Bytes BucketWalk::Key() const { return impl_->key(); }
Bytes BucketWalk::Value() const { return impl_->value(); }
size_t BucketWalk::Depth() const { return impl_->depth(); }
const Error& BucketWalk::Err() const { return impl_->err(); }

}  // namespace vorp
