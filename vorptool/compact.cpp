// vorp compact SRC DST: the tree of SRC written into a new file DST by the engine's
// compacted copy, every bucket's pages as full as the split rule allows. DST appears only
// whole (new_file.h): an existing file is never touched, and a failed or killed copy leaves
// no DST.
#include <sys/stat.h>

#include <cerrno>

#include "vorp/sys.h"
#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/new_file.h"

namespace vorptool {

namespace {

vorp::Error writeAll(vorp::Sys& sys, int fd, const uint8_t* p, size_t n, int64_t off) {
  while (n > 0) {
    ssize_t w = sys.pwrite(fd, p, n, off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? vorp::sysError(errno) : vorp::Error::make("short write");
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

  vorp::Sys& sys = r.platform();
  NewFile to(dst, sys);
  vorp::Error err = to.create();
  if (!err) {
    err = from->View([&](vorp::Tx& tx) {
      return tx
          .CompactTo([&](const uint8_t* p, size_t n, int64_t off) {
            return writeAll(sys, to.fd(), p, n, off);
          })
          .second;
    });
  }
  // The meta pages were written last; the flush in place makes the whole file durable at once.
  if (!err) err = to.place();
  if (err) return r.fail(dst, err.message());
  r.io.out.write(src + ": " + std::to_string(sizeOf(src)) + " bytes\n" + dst + ": " + std::to_string(sizeOf(dst)) +
                 " bytes\n");
  return r.finish(kOk);
}

}  // namespace vorptool
