#include "tx.h"

#include <string>

#include "db.h"
#include "vorp/fatal.h"

namespace vorp {

TxImpl::TxImpl(bool w) : writable(w), db(nullptr), root(this) {}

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
  meta = d->meta();
  pageSize_ = size_t(d->pageSize());
  pages.clear();
  filledPages.clear();
  filledBytes = 0;
  root = BucketImpl(this);
  root.bucket = meta.root;
  openedRoots = {meta.root.root};
  checkedPaths.clear();
  if (writable) meta.txid += 1;
  db = d;
}

int64_t TxImpl::Size() const { return int64_t(meta.pgid * pageSize_); }  // wraps, never overflows, on a damaged mark

BucketImpl* TxImpl::Bucket(Bytes name) { return root.Nested(name); }

std::pair<BucketImpl*, Error> TxImpl::CreateBucket(Bytes name) { return root.CreateBucket(name); }

Error TxImpl::DeleteBucket(Bytes name) { return root.DeleteBucket(name); }
Error TxImpl::RenameBucket(Bytes from, Bytes to) { return root.RenameBucket(from, to); }

Error TxImpl::ForEach(const std::function<Error(Bytes name, BucketImpl* b)>& fn) {
  return root.ForEach([&](Bytes k, Bytes) { return fn(k, root.Nested(k)); });
}

Error TxImpl::Rollback() {
  assertThat(!managed, "managed tx rollback not allowed");
  if (!db) return ErrTxClosed;
  rollback();
  return Error();
}

void TxImpl::rollback() {
  if (!db) return;
  if (writable) {
    db->freelist().rollback(meta.txid);
    // Without a map (a remap that failed for good) there is no list page to reload.
    if (db->mapping().data()) db->freelist().reload(db->page(db->meta().freelist));
  }
  close();
}

void TxImpl::close() {
  if (!db) return;
  DBImpl* d = db;
  db = nullptr;
  if (writable) {
    d->endWriter();
    writerLock_ = {};
  } else {
    mapLock_ = {};
    d->removeTx(this);
  }
  meta = Meta();
  root = BucketImpl(this);
  openedRoots.clear();
  checkedPaths.clear();
  pages.clear();
  filledPages.clear();
  filledBytes = 0;
}

Page TxImpl::page(vorp::pgid id) const {
  if (!pages.empty()) {
    auto it = pages.find(id);
    if (it != pages.end()) return Page(it->second.data(), it->second.size());
  }
  return db->page(id);
}

Page TxImpl::pageIfInFile(vorp::pgid id) const {
  if (!pages.empty() && pages.count(id)) return page(id);
  return db->pageIfInFile(id);
}

Page TxImpl::pageNamed(vorp::pgid id) const {
  Page p = page(id);
  if (p.id() != id) fatal("page " + std::to_string(id) + ": header names page " + std::to_string(p.id()));
  return p;
}

std::pair<MutPage, Error> TxImpl::allocate(size_t count) {
  auto [buf, err] = db->allocate(count);
  if (err) return {MutPage(), err};
  const vorp::pgid id = MutPage(buf.data(), buf.size()).id();
  PageBuffer& slot = pages[id] = std::move(buf);
  return {MutPage(slot.data(), slot.size()), Error()};
}

BucketImpl* TxImpl::newBucket() { return &buckets_.emplace_back(this); }

Node* TxImpl::newNode(BucketImpl* b, bool leaf) { return &nodes_.emplace_back(b, leaf); }

}  // namespace vorp
