#include "tx_copy.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "db.h"
#include "meta.h"
#include "page.h"
#include "tx.h"

namespace vorp {

std::pair<int64_t, Error> writeCopy(const TxImpl& tx,
                                    const std::function<Error(const uint8_t*, size_t)>& write) {
  const DBImpl& db = *tx.db();
  Sys& sys = db.sys();
  int fd = sys.open(db.Path().c_str(), O_RDONLY, 0);
  if (fd < 0) return {0, sysError(errno)};
  // The second handle is closed on every way out; the last step reports its result.
  struct File {
    Sys& sys;
    int fd;
    ~File() {
      if (fd >= 0) sys.close(fd);
    }
  } file{sys, fd};

  const size_t ps = tx.pageSize();
  int64_t n = 0;

  // Two meta pages describing this transaction's state: page 0 with its txid, page 1 with
  // the one before.
  std::vector<uint8_t> buf(ps, 0);
  MutPage p(buf.data(), buf.size());
  p.setFlags(metaPageFlag);
  Meta m = tx.meta();
  for (vorp::pgid id : {0, 1}) {
    p.setId(id);
    if (id == 1) m.txid -= 1;
    m.checksum = m.sum64();
    m.encode(buf.data() + pageHeaderSize);
    if (Error err = write(buf.data(), buf.size())) {
      return {n, wrapError("meta " + std::to_string(id) + " copy: ", err)};
    }
    n += static_cast<int64_t>(ps);
  }

  // Pages 2 and up, as the file holds them.
  constexpr size_t chunkSize = 1 << 20;
  buf.resize(chunkSize);
  int64_t off = 2 * static_cast<int64_t>(ps);
  int64_t left = (static_cast<int64_t>(tx.meta().pgid) - 2) * static_cast<int64_t>(ps);
  while (left > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(left, chunkSize));
    ssize_t got = sys.pread(fd, buf.data(), want, off);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {n, sysError(errno)};
    }
    if (got == 0) return {n, Error::make(ErrorKind::corruption, "unexpected EOF")};
    if (Error err = write(buf.data(), static_cast<size_t>(got))) return {n, err};
    n += got;
    off += got;
    left -= got;
  }

  file.fd = -1;
  if (sys.close(fd) != 0) return {n, sysError(errno)};
  return {n, {}};
}

}  // namespace vorp
