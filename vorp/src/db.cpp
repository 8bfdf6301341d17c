#include "db.h"

#include <fcntl.h>
#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "base/quote.h"
#include "vorp/fatal.h"
#include "tx.h"
#include "datasync.h"
#include "lock_map.h"

namespace vorp {

const Options DefaultOptions{};

namespace {

// Page sizes a file may declare: powers of two from 1 KiB to 1 MiB. Anything else in a meta
// record that passed validation is a damaged file.
bool usablePageSize(uint64_t ps) { return ps >= 1024 && ps <= (1u << 20) && (ps & (ps - 1)) == 0; }

void logLine(const std::string& msg) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
  std::fprintf(stderr, "%s%s\n", stamp, msg.c_str());
}

}  // namespace

std::pair<std::unique_ptr<DBImpl>, Error> DBImpl::Open(const std::string& path, mode_t mode, const Options* options) {
  std::unique_ptr<DBImpl> db(new DBImpl(path));
  // Nothing else sees the handle yet; holding the writer's and the meta lock says so to the
  // analysis of what the writer alone touches (the map's making, the free list).
  MutexLock setup(db->writerMutex_);
  MutexLock setupMeta(db->metaMutex_);
  const Options& o = options ? *options : DefaultOptions;
  db->opened_ = true;
  db->sys_ = o.Platform ? o.Platform : &Sys::real();
  db->NoGrowSync = o.NoGrowSync;
  db->AllocSize = DefaultAllocSize;

  int flags = O_RDWR;
  if (o.ReadOnly) {
    db->readOnly_ = true;
    flags = O_RDONLY;
  }
  Sys& sys = *db->sys_;
  // A read-only handle never creates the file, nor initialises an empty one.
  db->file_ = sys.open(path.c_str(), db->readOnly_ ? flags : flags | O_CREAT, mode);
  if (db->file_ < 0) return {nullptr, db->abandon(sysError(errno))};
  db->mapping_.bind(sys, db->file_, o.MmapFlags, path);

  if (Error e = flock(sys, db->file_, !db->readOnly_, o.Timeout, o.KeepWaiting))
    return {nullptr, db->abandon(e)};

  int64_t len = sys.fileSize(db->file_);
  if (len < 0) return {nullptr, db->abandon(sysError(errno))};
  if (len == 0) {
    if (db->readOnly_) return {nullptr, db->abandon(ErrInvalid)};
    if (Error e = db->init()) return {nullptr, db->abandon(e)};
  } else {
    uint8_t buf[4096];
    ssize_t n = sys.pread(db->file_, buf, sizeof buf, 0);
    Meta m0 = Meta::decode(buf + pageHeaderSize);
    if (n == ssize_t(sizeof buf) && m0.validate().ok()) {
      if (!usablePageSize(m0.pageSize)) return {nullptr, db->abandon(ErrInvalid)};
      db->mapping_.setPageSize(int(m0.pageSize));
    } else {
      db->mapping_.setPageSize(sys.pageSize());
    }
  }

  if (Error e = db->mmap(o.InitialMmapSize)) return {nullptr, db->abandon(e)};

  // The free-page list named by the current meta must lie within the file.
  Page fl = db->pageIfInFile(db->meta().freelist);
  if (!fl || !Freelist::readChecked(fl)) return {nullptr, db->abandon(ErrInvalid)};
  db->freelist().read(fl);
  return {std::move(db), Error()};
}

DBImpl::~DBImpl() {
  if (opened_) (void)Close();  // no one to report to here: callers who care call Close()
}

Error DBImpl::Close() {
  MutexLock rw(writerMutex_);
  MutexLock ml(metaMutex_);
  std::shared_lock mm(mapMutex_);
  return close();
}

Error DBImpl::abandon(Error e) {
  (void)close();
  return e;
}

Error DBImpl::close() {
  if (!opened_) return Error();
  opened_ = false;
  allocator_.reset();
  if (Error e = mapping_.unmap()) return e;
  mapping_.releaseRetired();
  if (file_ >= 0) {
    if (!readOnly_) {
      if (Error e = funlock(*sys_, file_)) logLine("vorp.Close(): funlock error: " + e.message());
    }
    int rc = sys_->close(file_);
    int err = errno;
    file_ = -1;
    if (rc != 0) return wrapError("db file close: ", sysError(err));
  }
  path_.clear();
  return Error();
}

std::string DBImpl::String() const { return "DB<" + base::quoteString(path_) + ">"; }

Error DBImpl::init() {
  mapping_.setPageSize(sys_->pageSize());
  const size_t ps = size_t(pageSize());
  PageBuffer buf(4 * ps, 0);
  for (txid i = 0; i < 2; ++i) {
    Meta m;
    m.magic = vorp::magic;
    m.version = vorp::version;
    m.pageSize = uint32_t(ps);
    m.root = {3, 0};
    m.freelist = 2;
    m.pgid = 4;
    m.txid = i;
    m.write(MutPage(buf.data() + i * ps, ps));
  }
  MutPage fl(buf.data() + 2 * ps, ps);
  fl.setId(2);
  fl.setFlags(freelistPageFlag);
  MutPage leaf(buf.data() + 3 * ps, ps);
  leaf.setId(3);
  leaf.setFlags(leafPageFlag);
  // One write per page: the kernel caches a file in blocks as large as the writes that made
  // them, and a block is written back whole; every commit rewrites a meta page, which then
  // goes out alone instead of with its three neighbours.
  for (size_t i = 0; i < 4; ++i)
    if (Error e = writeAt(buf.data() + i * ps, ps, static_cast<int64_t>(i * ps))) return e;
  return fdatasync();
}

Error DBImpl::mmap(int64_t minsz) {
  std::unique_lock lock(mapMutex_);
  // A running writer may still hold views into the current map (its nodes, and whatever
  // it returned to its caller): detach the nodes, and keep the old map until it ends.
  if (writer_) writer_->root().dereference();
  return mapping_.remap(minsz, writer_ != nullptr);
}

void DBImpl::refuseWrites(Error why) {
  writeRefused_ = std::move(why);
}

void DBImpl::endWriter() {
  writer_ = nullptr;
  mapping_.releaseRetired();
}

bool DBImpl::idle() {
  std::unique_lock writer(writerMutex_, std::try_to_lock);
  std::unique_lock map(mapMutex_, std::try_to_lock);
  return writer.owns_lock() && map.owns_lock();
}

std::pair<PageBuffer, Error> DBImpl::allocate(size_t count, pgid& mark, size_t outside) {
  return allocator_.allocate(
      count, size_t(pageSize()), mark,
      [this](uint64_t bytes) {
        writerMutex_.assertHeld();  // the lambda runs inside this call, on its thread
        return bytes >= uint64_t(mapping_.size()) ? mmap(int64_t(bytes)) : Error();
      },
      outside);
}

Error DBImpl::grow(int64_t size) {
  if (size <= fileSize_) return Error();
  const int64_t mapped = mapping_.size();
  const int64_t len = mapped < AllocSize ? mapped : size + AllocSize;
  if (!NoGrowSync && !readOnly_) {
    if (sys_->ftruncate(file_, len) != 0) return wrapError("file resize error: ", sysError(errno));
    if (sys_->fsync(file_) != 0) return wrapError("file sync error: ", sysError(errno));
    if (fileEnd_ >= 0) fileEnd_ = std::max(fileEnd_, len);
  }
  fileSize_ = len;
  return Error();
}

DBImpl::Extent DBImpl::extent() {
  writerMutex_.assertHeld();  // by the write transaction calling
  // One look at the file, then kept up by every write and resize: an fstat per commit costs
  // as much as a tenth of a durable commit.
  if (fileEnd_ < 0) fileEnd_ = sys_->fileSize(file_);
  return {fileEnd_, fileSize_};
}

void DBImpl::shrinkBack(const Extent& before) {
  writerMutex_.assertHeld();  // by the write transaction calling
  fileSize_ = std::min(fileSize_, before.grown);
  if (before.length < 0 || readOnly_) return;
  fileEnd_ = sys_->fileSize(file_);
  if (fileEnd_ <= before.length) return;
  mapping_.fileCut(before.length);  // first: no view may reach past the new end
  // A cut that failed leaves the length unknown: the next commit looks again.
  fileEnd_ = sys_->ftruncate(file_, before.length) == 0 ? before.length : -1;
}

Error DBImpl::writeAt(std::span<iovec> bufs, int64_t off) {
  if (file_ < 0) return ErrDatabaseNotOpen;
  size_t i = 0;
  auto skipWritten = [&] {
    while (i < bufs.size() && bufs[i].iov_len == 0) ++i;
  };
  skipWritten();
  while (i < bufs.size()) {
    const size_t left = bufs.size() - i;
    ssize_t w = left == 1 ? sys_->pwrite(file_, bufs[i].iov_base, bufs[i].iov_len, off)
                          : sys_->pwritev(file_, &bufs[i], int(std::min<size_t>(left, IOV_MAX)), off);
    if (w < 0) {
      if (errno == EINTR) continue;
      return sysError(errno);
    }
    if (w == 0) return Error::make("short write");
    off += w;
    if (fileEnd_ >= 0) fileEnd_ = std::max(fileEnd_, off);
    for (size_t done = size_t(w); done > 0 && i < bufs.size(); skipWritten()) {
      const size_t take = std::min(done, bufs[i].iov_len);
      bufs[i].iov_base = static_cast<uint8_t*>(bufs[i].iov_base) + take;
      bufs[i].iov_len -= take;
      done -= take;
    }
  }
  return Error();
}

Error DBImpl::writeAt(const uint8_t* buf, size_t n, int64_t off) {
  iovec one{const_cast<uint8_t*>(buf), n};
  return writeAt(std::span(&one, 1), off);
}

Error DBImpl::fdatasync() { return vorp::fdatasync(*sys_, file_); }

// --- transactions begun on the handle

std::pair<std::unique_ptr<TxImpl>, Error> DBImpl::Begin(bool writable) { return writable ? beginRWTx() : beginTx(); }

std::pair<std::unique_ptr<TxImpl>, Error> DBImpl::beginTx() {
  MutexLock meta(metaMutex_);
  std::shared_lock map(mapMutex_);
  if (!opened_ || !mapping_.data()) return {nullptr, ErrDatabaseNotOpen};
  auto tx = std::make_unique<TxImpl>(false);
  tx->init(this);
  txs_.push_back(tx.get());
  tx->mapLock_ = std::move(map);  // held shared until the transaction ends
  return {std::move(tx), Error()};
}

std::pair<std::unique_ptr<TxImpl>, Error> DBImpl::beginRWTx() {
  if (readOnly_) return {nullptr, ErrDatabaseReadOnly};
  std::unique_lock rw(writerMutex_);
  writerMutex_.assertHeld();
  MutexLock meta(metaMutex_);
  if (!opened_ || !mapping_.data()) return {nullptr, ErrDatabaseNotOpen};
  if (writeRefused_) return {nullptr, writeRefused_};
  auto tx = std::make_unique<TxImpl>(true);
  tx->init(this);
  writer_ = tx.get();
  tx->writerLock_ = std::move(rw);  // held until the transaction ends

  txid oldest = ~txid(0);
  for (const TxImpl* r : txs_) oldest = std::min(oldest, r->meta().txid);
  if (oldest > 0) freelist().release(oldest - 1);
  return {std::move(tx), Error()};
}

void DBImpl::removeTx(TxImpl* tx) {
  MutexLock meta(metaMutex_);
  auto it = std::find(txs_.begin(), txs_.end(), tx);
  if (it != txs_.end()) {
    *it = txs_.back();
    txs_.pop_back();
  }
}

Error DBImpl::View(const std::function<Error(TxImpl&)>& fn) {
  auto [tx, err] = Begin(false);
  if (err) return err;
  Error e;
  {
    // Should fn not return (a fatal stop that unwinds), destroying tx rolls it back.
    TxImpl::Managed scope(*tx);
    e = fn(*tx);
  }
  if (e) {
    tx->rollback();
    return e;
  }
  return tx->Rollback();
}

Error DBImpl::Update(const std::function<Error(TxImpl&)>& fn) {
  auto [tx, err] = Begin(true);
  if (err) return err;
  Error fnErr;
  {
    // An exception from fn destroys tx on the way out, which rolls it back.
    TxImpl::Managed scope(*tx);
    fnErr = fn(*tx);
  }
  if (fnErr) {
    tx->rollback();
    return fnErr;
  }
  return tx->Commit();
}

}  // namespace vorp
