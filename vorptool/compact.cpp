// vorp compact SRC DST: the tree of SRC written into a new file DST by the engine's
// compacted copy, every bucket's pages as full as the split rule allows. DST is created
// here, exclusively, so an existing file is never touched; a failed copy removes it again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vorptool/command.h"
#include "vorptool/commands.h"

namespace vorptool {

namespace {

vorp::Error sysError() { return vorp::Error::make(std::strerror(errno)); }

vorp::Error writeAll(int fd, const uint8_t* p, size_t n, int64_t off) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? sysError() : vorp::Error::make("short write");
    p += w;
    n -= size_t(w);
    off += w;
  }
  return {};
}

int64_t sizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

}  // namespace

int compact(Run& r) {
  if (!r.parse()) return kUsage;
  const std::string& src = r.operands[0];
  const std::string& dst = r.operands[1];
  std::unique_ptr<vorp::DB> from = r.open(src, Access::Read);
  if (!from) return kFailed;

  int fd = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return r.fail(dst, errno == EEXIST ? "exists already; not overwritten" : std::strerror(errno));
  vorp::Error err = from->View([&](vorp::Tx& tx) {
    return tx.CompactTo([&](const uint8_t* p, size_t n, int64_t off) { return writeAll(fd, p, n, off); }).second;
  });
  // The meta pages were written last; the flush makes the whole file durable at once.
  if (!err && ::fdatasync(fd) != 0) err = sysError();
  if (::close(fd) != 0 && !err) err = sysError();
  if (err) {
    ::unlink(dst.c_str());
    return r.fail(dst, err.message());
  }
  r.io.out.write(src + ": " + std::to_string(sizeOf(src)) + " bytes\n" + dst + ": " + std::to_string(sizeOf(dst)) +
                 " bytes\n");
  return r.finish(kOk);
}

}  // namespace vorptool
