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
#include "map_faults.h"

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

Error DBImpl::mapFile(int64_t sz) {
  auto [p, err] = mapRange(*sys, file, mmapFlags, sz);
  if (p) {
    data = p;
    mapSize_ = sz;
  }
  return err;
}

// Unmaps the current map, which a fault no longer finds first, and forgets it whatever the
// outcome.
Error DBImpl::unmapFile() {
  if (!data) return Error();
  mapFaults::remove(data);
  Error e = munmapRange(*sys, data, size_t(mapSize_));
  data = nullptr;
  mapSize_ = 0;
  meta0 = meta1 = nullptr;
  if (e) return wrapError("unmap error: ", e);
  return Error();
}

std::pair<std::unique_ptr<DBImpl>, Error> DBImpl::Open(const std::string& path, mode_t mode, const Options* options) {
  std::unique_ptr<DBImpl> db(new DBImpl());
  const Options& o = options ? *options : DefaultOptions;
  db->opened = true;
  db->sys = o.Platform ? o.Platform : &Sys::real();
  db->NoGrowSync = o.NoGrowSync;
  db->mmapFlags = o.MmapFlags;
  db->AllocSize = DefaultAllocSize;

  auto fail = [&db](Error e) -> std::pair<std::unique_ptr<DBImpl>, Error> {
    db->close();
    return {nullptr, e};
  };

  int flags = O_RDWR;
  if (o.ReadOnly) {
    db->readOnly = true;
    flags = O_RDONLY;
  }
  db->path = path;
  // A read-only handle never creates the file, nor initialises an empty one.
  db->file = db->sys->open(path.c_str(), db->readOnly ? flags : flags | O_CREAT, mode);
  if (db->file < 0) return fail(sysError(errno));

  if (Error e = flock(*db->sys, db->file, !db->readOnly, o.Timeout)) return fail(e);

  int64_t len = db->sys->fileSize(db->file);
  if (len < 0) return fail(sysError(errno));
  if (len == 0) {
    if (db->readOnly) return fail(ErrInvalid);
    if (Error e = db->init()) return fail(e);
  } else {
    uint8_t buf[4096];
    ssize_t n = db->sys->pread(db->file, buf, sizeof buf, 0);
    Meta m0 = Meta::decode(buf + pageHeaderSize);
    if (n == ssize_t(sizeof buf) && m0.validate().ok()) {
      if (!usablePageSize(m0.pageSize)) return fail(ErrInvalid);
      db->pageSize = int(m0.pageSize);
    } else {
      db->pageSize = db->sys->pageSize();
    }
  }

  if (Error e = db->mmap(o.InitialMmapSize)) return fail(e);

  // The free-page list named by the current meta must lie within the file.
  db->freelist = std::make_unique<Freelist>();
  Page fl = db->pageIfInFile(db->meta().freelist);
  if (!fl || !Freelist::readChecked(fl)) return fail(ErrInvalid);
  db->freelist->read(fl);
  return {std::move(db), Error()};
}

DBImpl::~DBImpl() {
  if (opened) Close();
}

Error DBImpl::Close() {
  MutexLock rw(writerMutex_);
  MutexLock ml(metaMutex_);
  std::shared_lock mm(mapMutex_);
  return close();
}

Error DBImpl::close() {
  if (!opened) return Error();
  opened = false;
  freelist.reset();
  if (Error e = unmapFile()) return e;
  releaseRetiredMaps();
  if (file >= 0) {
    if (!readOnly) {
      if (Error e = funlock(*sys, file)) logLine("vorp.Close(): funlock error: " + e.message());
    }
    int rc = sys->close(file);
    int err = errno;
    file = -1;
    if (rc != 0) return wrapError("db file close: ", sysError(err));
  }
  path.clear();
  return Error();
}

std::string DBImpl::String() const { return "DB<" + base::quoteString(path) + ">"; }

Error DBImpl::init() {
  pageSize = sys->pageSize();
  const size_t ps = size_t(pageSize);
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

Meta DBImpl::meta() const {
  Meta a = Meta::decode(meta0), b = Meta::decode(meta1);
  if (b.txid > a.txid) std::swap(a, b);
  if (a.validate().ok()) return a;
  if (b.validate().ok()) return b;
  fatal("vorp.DB.meta(): invalid meta pages");
}

bool DBImpl::inFile(uint64_t off, uint64_t n) const {
  if (off + n <= uint64_t(readable_.load(std::memory_order_relaxed))) return true;
  // The writer may have extended the file since the map was made.
  int64_t len = sys->fileSize(file);
  if (len < 0) return false;
  readable_.store(std::min(len, mapSize_), std::memory_order_relaxed);
  return off + n <= uint64_t(std::min(len, mapSize_));
}

Page DBImpl::pageIfInFile(pgid id) const {
  const uint64_t ps = uint64_t(pageSize);
  uint64_t off;
  // The bytes backed by the file never exceed the map, so this bounds the map as well.
  if (!data || __builtin_mul_overflow(id, ps, &off) || !inFile(off, pageHeaderSize)) return Page();
  const uint64_t len = (uint64_t(load32(data + off + 12)) + 1) * ps;
  if (!inFile(off, len)) return Page();
  return Page(data + off, size_t(len));
}

Page DBImpl::page(pgid id) const {
  Page p = pageIfInFile(id);
  if (!p) {
    const uint64_t ps = uint64_t(pageSize);
    if (data && id < uint64_t(mapSize_) / ps && inFile(id * ps, pageHeaderSize))
      fatal("page " + std::to_string(id) + ": overflow " + std::to_string(load32(data + id * ps + 12)) +
            " runs past the end of the file");
    fatal("page " + std::to_string(id) + " lies outside the file");
  }
  return p;
}

std::pair<int64_t, Error> DBImpl::mmapSize(int64_t size) const {
  for (int i = 15; i <= 30; ++i)
    if (size <= (int64_t(1) << i)) return {int64_t(1) << i, Error()};
  if (size > maxMapSize) return {0, Error::make("mmap too large")};
  int64_t sz = size;
  if (sz % maxMmapStep) sz += maxMmapStep - sz % maxMmapStep;
  const int64_t ps = pageSize;
  if (ps > 0 && sz % ps) sz += ps - sz % ps;
  if (sz > maxMapSize) sz = maxMapSize;
  return {sz, Error()};
}

Error DBImpl::mmap(int64_t minsz) {
  std::unique_lock lock(mapMutex_);
  const int64_t len = sys->fileSize(file);
  if (len < 0) return wrapError("mmap stat error: ", sysError(errno));
  if (len < 2 * int64_t(pageSize)) return Error::make(ErrorKind::corruption, "file size too small");
  auto [size, err] = mmapSize(std::max(len, minsz));
  if (err) return err;

  // A running writer may still hold views into the current map (its nodes, and whatever
  // it returned to its caller): detach the nodes, and keep the old map until it ends.
  const uint8_t* oldData = nullptr;
  int64_t oldSize = 0;
  if (writer_) {
    writer_->root.dereference();
    oldData = data;
    oldSize = mapSize_;
    data = nullptr;
    mapSize_ = 0;
  } else if (Error e = unmapFile()) {
    return e;
  }
  auto restoreOld = [&](Error e) {
    unmapFile();
    if (oldData) {
      data = oldData;
      mapSize_ = oldSize;
      meta0 = data + pageHeaderSize;
      meta1 = data + pageSize + pageHeaderSize;
    }
    readable_.store(std::min(len, mapSize_));
    return e;
  };

  if (Error e = mapFile(size)) return restoreOld(e);
  mapFaults::add(data, size_t(mapSize_), path);
  meta0 = data + pageHeaderSize;
  meta1 = data + pageSize + pageHeaderSize;
  readable_.store(std::min(len, mapSize_));
  Error e0 = Meta::decode(meta0).validate();
  Error e1 = Meta::decode(meta1).validate();
  if (e0 && e1) return restoreOld(e0);
  if (oldData) retiredMaps.emplace_back(oldData, size_t(oldSize));
  return Error();
}

void DBImpl::refuseWrites(Error why) {
  writerMutex_.assertHeld();  // by the write transaction calling
  writeRefused_ = std::move(why);
}

void DBImpl::endWriter() {
  writer_ = nullptr;
  releaseRetiredMaps();
}

bool DBImpl::idle() {
  std::unique_lock writer(writerMutex_, std::try_to_lock);
  std::unique_lock map(mapMutex_, std::try_to_lock);
  return writer.owns_lock() && map.owns_lock();
}

void DBImpl::releaseRetiredMaps() {
  for (auto [addr, len] : retiredMaps) {
    mapFaults::remove(addr);
    munmapRange(*sys, addr, len);
  }
  retiredMaps.clear();
}

std::pair<PageBuffer, Error> DBImpl::allocate(size_t count) {
  const size_t ps = size_t(pageSize);
  PageBuffer buf;
  if (count == 1 && !pagePool.empty()) {
    buf = std::move(pagePool.back());
    pagePool.pop_back();
  } else {
    buf.assign(count * ps, 0);
  }
  MutPage p(buf.data(), buf.size());
  p.setOverflow(uint32_t(count - 1));

  if (pgid id = freelist->allocate(count)) {
    // A valid list names only pages below the mark; one above it (a damaged list) would be
    // written at an offset that can wrap around onto pages in use.
    if (id + count > writer_->meta.pgid || id + count < id)
      fatal("page " + std::to_string(id) + " from the free list lies above the high water mark (" +
            std::to_string(writer_->meta.pgid) + ")");
    p.setId(id);
    return {std::move(buf), Error()};
  }
  const pgid id = writer_->meta.pgid;
  p.setId(id);
  uint64_t minsz;
  if (__builtin_add_overflow(id, count + 1, &minsz) || __builtin_mul_overflow(minsz, uint64_t(ps), &minsz) ||
      minsz > uint64_t(maxMapSize))
    return {PageBuffer(), wrapError("mmap allocate error: ", Error::make("mmap too large"))};
  if (minsz >= uint64_t(mapSize_)) {
    if (Error e = mmap(int64_t(minsz))) return {PageBuffer(), wrapError("mmap allocate error: ", e)};
  }
  writer_->meta.pgid += count;
  return {std::move(buf), Error()};
}

Error DBImpl::grow(int64_t size) {
  if (size <= fileSize_) return Error();
  const int64_t len = mapSize_ < AllocSize ? mapSize_ : size + AllocSize;
  if (!NoGrowSync && !readOnly) {
    if (sys->ftruncate(file, len) != 0) return wrapError("file resize error: ", sysError(errno));
    if (sys->fsync(file) != 0) return wrapError("file sync error: ", sysError(errno));
  }
  fileSize_ = len;
  return Error();
}

Error DBImpl::writeAt(std::span<iovec> bufs, int64_t off) {
  if (file < 0) return ErrDatabaseNotOpen;
  size_t i = 0;
  auto skipWritten = [&] {
    while (i < bufs.size() && bufs[i].iov_len == 0) ++i;
  };
  skipWritten();
  while (i < bufs.size()) {
    const size_t left = bufs.size() - i;
    ssize_t w = left == 1 ? sys->pwrite(file, bufs[i].iov_base, bufs[i].iov_len, off)
                          : sys->pwritev(file, &bufs[i], int(std::min<size_t>(left, IOV_MAX)), off);
    if (w < 0) {
      if (errno == EINTR) continue;
      return sysError(errno);
    }
    if (w == 0) return Error::make("short write");
    off += w;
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

Error DBImpl::fdatasync() { return vorp::fdatasync(*sys, file); }

// --- transactions begun on the handle

std::pair<std::unique_ptr<TxImpl>, Error> DBImpl::Begin(bool writable) { return writable ? beginRWTx() : beginTx(); }

std::pair<std::unique_ptr<TxImpl>, Error> DBImpl::beginTx() {
  MutexLock meta(metaMutex_);
  std::shared_lock map(mapMutex_);
  if (!opened || !data) return {nullptr, ErrDatabaseNotOpen};
  auto tx = std::make_unique<TxImpl>(false);
  tx->init(this);
  txs.push_back(tx.get());
  tx->mapLock_ = std::move(map);  // held shared until the transaction ends
  return {std::move(tx), Error()};
}

std::pair<std::unique_ptr<TxImpl>, Error> DBImpl::beginRWTx() {
  if (readOnly) return {nullptr, ErrDatabaseReadOnly};
  std::unique_lock rw(writerMutex_);
  writerMutex_.assertHeld();
  MutexLock meta(metaMutex_);
  if (!opened || !data) return {nullptr, ErrDatabaseNotOpen};
  if (writeRefused_) return {nullptr, writeRefused_};
  auto tx = std::make_unique<TxImpl>(true);
  tx->init(this);
  writer_ = tx.get();
  tx->writerLock_ = std::move(rw);  // held until the transaction ends

  txid oldest = ~txid(0);
  for (const TxImpl* r : txs) oldest = std::min(oldest, r->meta.txid);
  if (oldest > 0) freelist->release(oldest - 1);
  return {std::move(tx), Error()};
}

void DBImpl::removeTx(TxImpl* tx) {
  MutexLock meta(metaMutex_);
  auto it = std::find(txs.begin(), txs.end(), tx);
  if (it != txs.end()) {
    *it = txs.back();
    txs.pop_back();
  }
}

Error DBImpl::View(const std::function<Error(TxImpl&)>& fn) {
  auto [tx, err] = Begin(false);
  if (err) return err;
  // Should fn not return (a fatal stop that unwinds), destroying tx rolls it back.
  tx->managed = true;
  Error e = fn(*tx);
  tx->managed = false;
  if (e) {
    tx->rollback();
    return e;
  }
  return tx->Rollback();
}

}  // namespace vorp
