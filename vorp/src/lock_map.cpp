/*
 * Takes and releases the file lock and manages read-only maps through the given Sys, turning errno
 * of a failed call into an Error. flock polls instead of blocking, so its limits are checked
 * between tries.
 */
#include "lock_map.h"

#include <sys/file.h>
#include <sys/mman.h>

#include <cerrno>
#include <thread>

#include "vorp/sys.h"

namespace vorp {

Error flock(Sys& sys, int fd, bool exclusive, std::chrono::nanoseconds timeout,
            const std::function<bool()>& keepWaiting) {
  using Clock = std::chrono::steady_clock;
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of blocking past the timeout.
  const int op = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const Clock::time_point start = Clock::now();
  for (bool firstTry = true;; firstTry = false) {
    // Tested only after a sleep: with 120 ms, tries come at about 0, 50 and 100 ms, and it gives
    // up near 150. Zero sets no time limit.
    if (!firstTry && timeout.count() > 0 && Clock::now() - start > timeout) return ErrTimeout;
    if (sys.flock(fd, op) == 0) return Error();
    if (errno != EWOULDBLOCK) return sysError(errno);
    if (keepWaiting && !keepWaiting()) return ErrTimeout;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Error funlock(Sys& sys, int fd) {
  if (sys.flock(fd, LOCK_UN) != 0) return sysError(errno);
  return Error();
}

std::pair<const uint8_t*, Error> mapRange(Sys& sys, int fd, int flags, int64_t sz) {
  void* p = sys.mmap(size_t(sz), PROT_READ, MAP_SHARED | flags, fd);
  if (p == MAP_FAILED) return {nullptr, sysError(errno)};
  const auto* data = static_cast<const uint8_t*>(p);
  if (Error e = madvise(sys, data, size_t(sz), MADV_RANDOM))
    return {data, wrapError("madvise: ", e)};
  return {data, Error()};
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
