/*
 * Carries a transaction from init, which copies the handle's meta record and sets db_, to close,
 * which clears db_ and gives the locks back. In between, bucket calls go to the root bucket, and
 * page reads look among the transaction's own new pages before the map. The writer gathers new
 * runs in newPages_ and frees old ones under its txid, so that rollback can undo the list's
 * changes. A null db_ marks an ended transaction.
 */
#include "tx.h"

#include <string>

#include "db.h"
#include "tx_check.h"
#include "tx_commit.h"
#include "tx_compact.h"
#include "tx_copy.h"
#include "vorp/fatal.h"

namespace vorp {

TxImpl::TxImpl(bool w) : writable_(w), root_(this) {}

TxImpl::~TxImpl() {
  // A transaction dropped while open is rolled back. Should that stop the program through
  // a clean-up hook that throws, at least the locks are released.
  try {
    rollback();
  } catch (...) {
    try {
      close();
    } catch (...) {
    }
  }
}

void TxImpl::init(DBImpl* d) {
  // db is set last: until then the transaction counts as ended and holds nothing.
  meta_ = d->meta();
  pageSize_ = size_t(d->pageSize());
  newPages_.clear();
  root_ = BucketImpl(this, meta_.root);
  openedRoots_.reset(meta_.root.root);
  // Only this copy moves on: a writer starting from txid 7 works as 8.
  if (writable_) meta_.txid += 1;
  db_ = d;
}

// Counts up to the mark, so a writer's new runs add to the size before they are in the file: mark
// 10 with 4096-byte pages gives 40960.
int64_t TxImpl::Size() const {
  return int64_t(meta_.pgid * pageSize_);
}  // wraps, never overflows, on a damaged mark

BucketImpl* TxImpl::Bucket(Bytes name) { return root_.Nested(name); }

std::pair<BucketImpl*, Error> TxImpl::CreateBucket(Bytes name) { return root_.CreateBucket(name); }

Error TxImpl::DeleteBucket(Bytes name) { return root_.DeleteBucket(name); }
Error TxImpl::RenameBucket(Bytes from, Bytes to) { return root_.RenameBucket(from, to); }

Error TxImpl::ForEach(const std::function<Error(Bytes name, BucketImpl* b)>& fn) {
  return root_.ForEach([&](Bytes k, Bytes) { return fn(k, root_.Nested(k)); });
}

Error TxImpl::Commit() {
  assertThat(!managed_, "managed tx commit not allowed");
  if (!db_) return ErrTxClosed;
  if (!writable_) return ErrTxNotWritable;
  // A failed commit ends the transaction as well: after the rollback, another Commit returns
  // ErrTxClosed.
  if (Error err = Committer(*this).run()) {
    rollback();
    return err;
  }
  close();
  return {};
}

Error TxImpl::Rollback() {
  assertThat(!managed_, "managed tx rollback not allowed");
  if (!db_) return ErrTxClosed;
  rollback();
  return Error();
}

// Must run before close resets meta_, whose txid names the changes to undo. The list is reloaded
// from the page in the handle's meta, since a commit under way may already have put its own page
// in meta_.freelist.
void TxImpl::rollback() {
  if (!db_) return;
  if (writable_) {
    db_->assertWriter();
    db_->freelist().rollback(meta_.txid);
    // Without a map (a remap that failed for good) there is no list page to reload.
    if (db_->mapping().data()) db_->freelist().reload(db_->page(db_->meta().freelist));
  }
  close();
}

void TxImpl::close() {
  if (!db_) return;
  DBImpl* d = db_;
  // Cleared first, so a second call, such as the destructor's after an exception further down,
  // returns at once.
  db_ = nullptr;
  if (writable_) {
    d->assertWriter();
    d->endWriter();
    writerLock_ = {};
  } else {
    mapLock_ = {};
    d->removeTx(this);
  }
  meta_ = Meta();
  root_ = BucketImpl(this);
  openedRoots_.clear();
  newPages_.clear();
}

Page TxImpl::page(vorp::pgid id) const {
  if (const PageBuffer* own = newPages_.find(id)) {
    // Nothing reads a run written from its values' owners before it is in the file.
    if (newPages_.leavesOut(id)) fatal("page " + std::to_string(id) + " read before it is written");
    return Page(own->data(), own->size());
  }
  return db_->page(id);
}

Page TxImpl::pageIfInFile(vorp::pgid id) const {
  // A new page goes through page(), so one whose buffer leaves values out still stops the program.
  if (newPages_.find(id)) return page(id);
  return db_->pageIfInFile(id);
}

Page TxImpl::pageNamed(vorp::pgid id) const {
  Page p = page(id);
  if (p.id() != id) fatal("page " + std::to_string(id) + ": header names page " + std::to_string(p.id()));
  return p;
}

std::pair<MutPage, Error> TxImpl::allocate(size_t count, size_t outside) {
  db_->assertWriter();
  // The mark passed is this transaction's own, so dropping the transaction drops the raise too.
  auto [buf, err] = db_->allocate(count, meta_.pgid, outside);
  if (err) return {MutPage(), err};
  return {newPages_.add(std::move(buf)), Error()};
}

Error TxImpl::filled(vorp::pgid id, OutsideList outside) {
  db_->assertWriter();
  return newPages_.filled(id, std::move(outside), *db_, db_->allocator());
}

Error TxImpl::writePages() {
  db_->assertWriter();
  return newPages_.writeAll(*db_, db_->allocator());
}

void TxImpl::freePage(Page p) {
  db_->assertWriter();
  db_->freelist().free(meta_.txid, p);
}

std::unique_ptr<CheckQueue> TxImpl::Check() { return Checker::start(*this); }

std::pair<int64_t, Error> TxImpl::WriteTo(
    const std::function<Error(const uint8_t*, size_t)>& write) {
  if (!db_) return {0, ErrTxClosed};
  return writeCopy(*this, write);
}

std::pair<int64_t, Error> TxImpl::CompactTo(const PositionedSink& write) {
  if (!db_) return {0, ErrTxClosed};
  if (writable_)
    return {0, Error::make(ErrorKind::invalidArgument,
                           "compact copies the state of a read-only transaction")};
  return Compactor(*this).run(write);
}

Bytes TxImpl::detach(Bytes b) {
  const uint8_t* p = b.data();
  bool inMap = db_->mapping().contains(p);
  if (inMap || b.absent()) return copy(b);
  return b;
}

// A deque keeps its elements in place as it grows, so the pointers handed out here and by newNode
// stay valid.
BucketImpl* TxImpl::newBucket() { return &buckets_.emplace_back(this); }

Node* TxImpl::newNode(BucketImpl* b, bool leaf) { return &nodes_.emplace_back(b, leaf); }

}  // namespace vorp
