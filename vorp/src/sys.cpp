/*
 * Passes calls straight to POSIX: results and errno come back as the system left them, so short
 * transfers and EINTR are the caller's to handle.
 */
#include "vorp/sys.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorp {

// O_CLOEXEC is added to whatever the caller asks for, so the descriptor does not survive an exec.
int Sys::open(const char* path, int flags, mode_t mode) { return ::open(path, flags | O_CLOEXEC, mode); }
int Sys::close(int fd) { return ::close(fd); }
int64_t Sys::fileSize(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}
ssize_t Sys::pread(int fd, void* buf, size_t n, int64_t off) { return ::pread(fd, buf, n, off); }
ssize_t Sys::pwrite(int fd, const void* buf, size_t n, int64_t off) { return ::pwrite(fd, buf, n, off); }
ssize_t Sys::pwritev(int fd, const iovec* iov, int iovcnt, int64_t off) { return ::pwritev(fd, iov, iovcnt, off); }
int Sys::ftruncate(int fd, int64_t len) { return ::ftruncate(fd, len); }
int Sys::fdatasync(int fd) { return ::fdatasync(fd); }
int Sys::fsync(int fd) { return ::fsync(fd); }
int Sys::flock(int fd, int op) { return ::flock(fd, op); }
// Maps from the start of the file at an address the kernel picks; failure is MAP_FAILED, not
// nullptr.
void* Sys::mmap(size_t len, int prot, int flags, int fd) { return ::mmap(nullptr, len, prot, flags, fd, 0); }
int Sys::munmap(void* addr, size_t len) { return ::munmap(addr, len); }
int Sys::madvise(void* addr, size_t len, int advice) { return ::madvise(addr, len, advice); }
int Sys::pageSize() { return static_cast<int>(::sysconf(_SC_PAGESIZE)); }

// Built on the first call; C++ makes that initialization safe between threads.
Sys& Sys::real() {
  static Sys sys;
  return sys;
}

}  // namespace vorp
