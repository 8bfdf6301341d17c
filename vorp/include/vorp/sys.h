// The engine's only door to the operating system. Every file, lock and map call goes
// through a Sys so that tests can substitute one that fails, shortens or loses writes
// (Options::Platform), and programs that write files of their own beside the engine's can
// send them through the same door.
// Calls follow POSIX conventions: -1 (or MAP_FAILED) with errno set on failure.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

namespace vorp {

class Sys {
 public:
  virtual ~Sys() = default;

  virtual int open(const char* path, int flags, mode_t mode);
  virtual int close(int fd);
  // File length in bytes, or -1.
  virtual int64_t fileSize(int fd);
  virtual ssize_t pread(int fd, void* buf, size_t n, int64_t off);
  virtual ssize_t pwrite(int fd, const void* buf, size_t n, int64_t off);
  // pwritev(2): the buffers, one after another, at off; may write fewer bytes than asked.
  virtual ssize_t pwritev(int fd, const iovec* iov, int iovcnt, int64_t off);
  virtual int ftruncate(int fd, int64_t len);
  virtual int fdatasync(int fd);
  virtual int fsync(int fd);
  // flock(2): LOCK_EX / LOCK_SH / LOCK_UN, possibly with LOCK_NB.
  virtual int flock(int fd, int op);
  virtual void* mmap(size_t len, int prot, int flags, int fd);
  virtual int munmap(void* addr, size_t len);
  virtual int madvise(void* addr, size_t len, int advice);
  virtual int pageSize();

  // The process's real operating system.
  static Sys& real();
};

}  // namespace vorp
