#include "vorp/tx.h"

#include "vorp/db.h"
#include "vorp/fatal.h"

namespace vorp {

Tx::Tx(DB* d, bool w) : writable(w), db(nullptr), root(this) { (void)d; }

Tx::~Tx() {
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

void Tx::init(DB* d) {
  // db is set last: until then the transaction counts as ended and holds nothing.
  meta = d->meta();
  pageSize_ = size_t(d->pageSize);
  pages.clear();
  filledPages.clear();
  filledBytes = 0;
  root = vorp::Bucket(this);
  root.bucket = meta.root;
  if (writable) meta.txid += 1;
  db = d;
}

int64_t Tx::Size() const { return int64_t(meta.pgid * pageSize_); }  // wraps, never overflows, on a damaged mark

vorp::Bucket* Tx::Bucket(Bytes name) { return root.Nested(name); }

std::pair<vorp::Bucket*, Error> Tx::CreateBucket(Bytes name) { return root.CreateBucket(name); }

Error Tx::DeleteBucket(Bytes name) { return root.DeleteBucket(name); }

Error Tx::ForEach(const std::function<Error(Bytes name, vorp::Bucket* b)>& fn) {
  return root.ForEach([&](Bytes k, Bytes) { return fn(k, root.Nested(k)); });
}

Error Tx::Rollback() {
  assertThat(!managed, "managed tx rollback not allowed");
  if (!db) return ErrTxClosed;
  rollback();
  return Error();
}

void Tx::rollback() {
  if (!db) return;
  if (writable) {
    db->freelist->rollback(meta.txid);
    // Without a map (a remap that failed for good) there is no list page to reload.
    if (db->data) db->freelist->reload(db->page(db->meta().freelist));
  }
  close();
}

void Tx::close() {
  if (!db) return;
  DB* d = db;
  db = nullptr;
  if (writable) {
    d->rwtx = nullptr;
    d->releaseRetiredMaps();
    d->rwlock.unlock();
  } else {
    d->removeTx(this);
  }
  meta = Meta();
  root = vorp::Bucket(this);
  pages.clear();
  filledPages.clear();
  filledBytes = 0;
}

Page Tx::page(vorp::pgid id) const {
  if (!pages.empty()) {
    auto it = pages.find(id);
    if (it != pages.end()) return Page(it->second.data(), it->second.size());
  }
  return db->page(id);
}

std::pair<MutPage, Error> Tx::allocate(size_t count) {
  auto [buf, err] = db->allocate(count);
  if (err) return {MutPage(), err};
  const vorp::pgid id = MutPage(buf.data(), buf.size()).id();
  PageBuffer& slot = pages[id] = std::move(buf);
  return {MutPage(slot.data(), slot.size()), Error()};
}

vorp::Bucket* Tx::newBucket() { return &buckets_.emplace_back(this); }

Node* Tx::newNode(vorp::Bucket* b, bool leaf) { return &nodes_.emplace_back(b, leaf); }

}  // namespace vorp
