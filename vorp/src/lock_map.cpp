#include "lock_map.h"

#include <sys/file.h>
#include <sys/mman.h>

#include <cerrno>
#include <thread>

#include "db.h"
#include "vorp/sys.h"

namespace vorp {

Error flock(DBImpl& db, bool exclusive, std::chrono::nanoseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const int op = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const Clock::time_point start = Clock::now();
  for (bool firstTry = true;; firstTry = false) {
    if (!firstTry && timeout.count() > 0 && Clock::now() - start > timeout) return ErrTimeout;
    if (db.sys->flock(db.file, op) == 0) return Error();
    if (errno != EWOULDBLOCK) return sysError(errno);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Error funlock(DBImpl& db) {
  if (db.sys->flock(db.file, LOCK_UN) != 0) return sysError(errno);
  return Error();
}

Error mmap(DBImpl& db, int64_t sz) {
  void* p = db.sys->mmap(size_t(sz), PROT_READ, MAP_SHARED | db.mmapFlags, db.file);
  if (p == MAP_FAILED) return sysError(errno);
  db.data = static_cast<const uint8_t*>(p);
  db.datasz = sz;
  if (Error e = madvise(*db.sys, db.data, size_t(sz), MADV_RANDOM)) return wrapError("madvise: ", e);
  return Error();
}

Error munmap(DBImpl& db) {
  if (!db.data) return Error();
  Error e = munmapRange(*db.sys, db.data, size_t(db.datasz));
  db.data = nullptr;
  db.datasz = 0;
  db.meta0 = db.meta1 = nullptr;
  if (e) return wrapError("unmap error: ", e);
  return Error();
}

Error munmapRange(Sys& sys, const uint8_t* addr, size_t len) {
  if (sys.munmap(const_cast<uint8_t*>(addr), len) != 0) return sysError(errno);
  return Error();
}

Error madvise(Sys& sys, const uint8_t* addr, size_t len, int advice) {
  if (sys.madvise(const_cast<uint8_t*>(addr), len, advice) != 0) return sysError(errno);
  return Error();
}

}  // namespace vorp
