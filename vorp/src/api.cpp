// The public classes' calls. Every DB, Tx and Bucket is the public face of its engine-side
// object (DBImpl, TxImpl, BucketImpl derive from them and nothing else can), so each call
// is handed straight to that object; a Cursor owns its CursorImpl.
#include "vorp/vorp.h"

#include "bucket.h"
#include "cursor.h"
#include "db.h"
#include "tx.h"

namespace vorp {

namespace {

DBImpl& impl(DB& d) { return static_cast<DBImpl&>(d); }
const DBImpl& impl(const DB& d) { return static_cast<const DBImpl&>(d); }
TxImpl& impl(Tx& t) { return static_cast<TxImpl&>(t); }
const TxImpl& impl(const Tx& t) { return static_cast<const TxImpl&>(t); }
BucketImpl& impl(Bucket& b) { return static_cast<BucketImpl&>(b); }
const BucketImpl& impl(const Bucket& b) { return static_cast<const BucketImpl&>(b); }

// The transaction's top level, whose file form holds buckets only.
bool atTop(const BucketImpl& b) { return &b == &b.tx()->root(); }

// A call that works on the engine-side transaction, run with the public one.
std::function<Error(TxImpl&)> onPublic(const std::function<Error(Tx&)>& fn) {
  return [&fn](TxImpl& tx) { return fn(tx); };
}

}  // namespace

// --- DB
std::pair<std::unique_ptr<DB>, Error> DB::Open(const std::string& path, mode_t mode, const Options* options) {
  auto [db, err] = DBImpl::Open(path, mode, options);
  return {std::move(db), err};
}
DB::~DB() = default;
Error DB::Close() { return impl(*this).Close(); }
std::pair<std::unique_ptr<Tx>, Error> DB::Begin(bool writable) {
  auto [tx, err] = impl(*this).Begin(writable);
  return {std::move(tx), err};
}
Error DB::View(const std::function<Error(Tx&)>& fn) { return impl(*this).View(onPublic(fn)); }
Error DB::Update(const std::function<Error(Tx&)>& fn) { return impl(*this).Update(onPublic(fn)); }
std::string DB::String() const { return impl(*this).String(); }
const std::string& DB::Path() const { return impl(*this).Path(); }

// --- Tx
Tx::~Tx() = default;
bool Tx::Writable() const { return impl(*this).Writable(); }
int64_t Tx::Size() const { return impl(*this).Size(); }
uint64_t Tx::ID() const { return impl(*this).meta().txid; }
vorp::Bucket* Tx::Root() { return &impl(*this).root(); }
vorp::Bucket* Tx::Bucket(Bytes name) { return impl(*this).Bucket(name); }
std::pair<vorp::Bucket*, Error> Tx::CreateBucket(Bytes name) { return impl(*this).CreateBucket(name); }
Error Tx::DeleteBucket(Bytes name) { return impl(*this).DeleteBucket(name); }
Error Tx::RenameBucket(Bytes from, Bytes to) { return impl(*this).RenameBucket(from, to); }
Error Tx::ForEach(const std::function<Error(Bytes name, vorp::Bucket* b)>& fn) {
  return impl(*this).ForEach([&fn](Bytes name, BucketImpl* b) { return fn(name, b); });
}
vorp::Cursor Tx::Cursor() const {
  return vorp::Cursor(std::make_unique<CursorImpl>(&impl(*this).root()));
}
Error Tx::Commit() { return impl(*this).Commit(); }
Error Tx::Rollback() { return impl(*this).Rollback(); }
std::unique_ptr<CheckQueue> Tx::Check() { return impl(*this).Check(); }
TxStats Tx::Stats() const { return impl(*this).Stats(); }
FreeSpace Tx::Free() const { return impl(*this).Free(); }
std::pair<int64_t, Error> Tx::CompactTo(const PositionedSink& write) { return impl(*this).CompactTo(write); }
std::pair<int64_t, Error> Tx::WriteTo(const std::function<Error(const uint8_t*, size_t)>& write) {
  return impl(*this).WriteTo(write);
}

// --- Bucket
vorp::Bucket* Bucket::Nested(Bytes name) { return impl(*this).Nested(name); }
Bytes Bucket::Get(Bytes key) const { return impl(*this).Get(key); }
Error Bucket::ForEach(const std::function<Error(Bytes key, Bytes value)>& fn) const {
  return impl(*this).ForEach(fn);
}
vorp::Cursor Bucket::Cursor() const { return vorp::Cursor(std::make_unique<CursorImpl>(&impl(*this))); }
bool Bucket::Writable() const { return impl(*this).Writable(); }
std::pair<vorp::Bucket*, Error> Bucket::CreateBucket(Bytes key) { return impl(*this).CreateBucket(key); }
Error Bucket::DeleteBucket(Bytes key) { return impl(*this).DeleteBucket(key); }
Error Bucket::RenameBucket(Bytes from, Bytes to) { return impl(*this).RenameBucket(from, to); }
namespace {

Error put(BucketImpl& b, Bytes key, Bytes value, ValueOwner owner) {
  if (atTop(b)) {
    if (!b.tx()->db()) return ErrTxClosed;
    if (!b.tx()->Writable()) return ErrTxNotWritable;
    return ErrIncompatibleValue;
  }
  return b.Put(key, value, owner);
}

}  // namespace

Error Bucket::Put(Bytes key, Bytes value) {
  return put(impl(*this), key, value, ValueOwner::engine);
}
Error Bucket::PutBorrowed(Bytes key, Bytes value) {
  return put(impl(*this), key, value, ValueOwner::caller);
}
Error Bucket::Delete(Bytes key) {
  BucketImpl& b = impl(*this);
  // A damaged file may hold a pair at the top level; it stays there as a pair would at a
  // bucket's key. The checks of an ended or read-only transaction come first, as in Delete.
  if (atTop(b) && b.tx()->db() && b.tx()->Writable() && b.Get(key).present())
    return ErrIncompatibleValue;
  return b.Delete(key);
}

// --- Cursor
Cursor::Cursor(std::unique_ptr<CursorImpl> impl) : impl_(std::move(impl)) {}
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
Cursor::~Cursor() = default;
std::pair<Bytes, Bytes> Cursor::First() { return impl_->First(); }
std::pair<Bytes, Bytes> Cursor::Next() { return impl_->Next(); }
std::pair<Bytes, Bytes> Cursor::Last() { return impl_->Last(); }
std::pair<Bytes, Bytes> Cursor::Prev() { return impl_->Prev(); }
std::pair<Bytes, Bytes> Cursor::Seek(Bytes key) { return impl_->Seek(key); }
Cursor::Run Cursor::PairRun(bool back) const { return impl_->PairRun(back); }
std::pair<Bytes, Bytes> Cursor::Skip(size_t n, bool back) { return impl_->Skip(n, back); }

}  // namespace vorp
