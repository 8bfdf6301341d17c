/*
 * Forwards file calls to the real system, but logs the ones that change the single tracked
 * descriptor and can fail, shorten or cut off an armed one. A writable open() picks that
 * descriptor and, with the journal on, snapshots its bytes into durable_. Bytes that land
 * afterwards queue up in pending_ until a successful sync replays them onto durable_. crashImage()
 * replays a chosen subset of the same queue, cut at page boundaries, over a copy of durable_.
 * Calls on other descriptors bypass the log, the faults and the journal.
 */
#include "tests/vorp/fault_sys.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

namespace vorp_test {

namespace {

// Every byte of fd, read through the real system.
std::string readAll(int fd) {
  std::string out;
  char buf[1 << 16];
  int64_t off = 0;
  for (;;) {
    // pread may return fewer bytes than asked, so only a zero result, the end of the file, stops
    // the loop.
    ssize_t n = ::pread(fd, buf, sizeof buf, off);
    if (n < 0) throw std::runtime_error("pread: " + std::string(std::strerror(errno)));
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
    off += n;
  }
}

// Overlays bytes at off, first zero-filling any gap the way a file does when written past its end:
// 10 bytes at 12288 in a 4096-byte image grow it to 12298, with zeros from 4096 to 12287. off must
// not be negative.
void putAt(std::string& image, int64_t off, const std::string& bytes) {
  size_t end = static_cast<size_t>(off) + bytes.size();
  if (image.size() < end) image.resize(end, '\0');
  std::memcpy(image.data() + off, bytes.data(), bytes.size());
}

}  // namespace

// Also lifts an earlier power cut. The journal is left alone, so durable_ and pending_ carry on
// across armings.
void FaultSys::inject(Fault fault, int64_t at, int err) {
  fault_ = fault;
  faultAt_ = at;
  when_ = nullptr;
  err_ = err;
  poweredOff_ = false;
  calls_.clear();
}

void FaultSys::injectWhen(Fault fault, std::function<bool(const Call&)> when, int err) {
  // inject() clears when_, so the predicate has to be stored after this call. Index -1 matches no
  // call, so nothing fires by index once the predicate is used up.
  inject(fault, -1, err);
  when_ = std::move(when);
}

FaultSys::Fault FaultSys::arrive(Call call) {
  // The log length before the push is the call's index. Calls about to fail are logged too, even
  // after a power cut.
  int64_t index = static_cast<int64_t>(calls_.size());
  calls_.push_back(call);
  if (poweredOff_) return Fault::powerCut;
  if (fault_ == Fault::none || !(when_ ? when_(call) : index == faultAt_)) return Fault::none;
  when_ = nullptr;  // one fault per arming
  if (fault_ == Fault::powerCut) poweredOff_ = true;
  // Half a write needs at least 2 bytes, since 1 / 2 is 0. Syncs, truncations and smaller writes
  // go ahead normally, though a predicate has been spent by then.
  if ((fault_ == Fault::shorten || fault_ == Fault::failPartWay) && (!call.isWrite() || call.len < 2))
    return Fault::none;
  return fault_;
}

int FaultSys::open(const char* path, int flags, mode_t mode) {
  int fd = Sys::open(path, flags, mode);
  // Read-only descriptors stay untracked. A further writable open moves tracking to the new
  // descriptor and drops what was pending.
  if (fd < 0 || (flags & O_ACCMODE) == O_RDONLY) return fd;
  // The file as found at open counts as durable: tests start from flushed images.
  fd_ = fd;
  // With the journal on, the descriptor must be readable as well: on an O_WRONLY one the pread
  // fails and readAll() throws.
  durable_ = journal_ ? readAll(fd) : std::string();
  pending_.clear();
  return fd;
}

int FaultSys::close(int fd) {
  // Tracking stops first because the system may hand the same number out again. durable_ and
  // pending_ stay, so crash images can still be built after closing.
  if (tracked(fd)) fd_ = -1;
  return Sys::close(fd);
}

ssize_t FaultSys::pwrite(int fd, const void* buf, size_t n, int64_t off) {
  if (!tracked(fd)) return Sys::pwrite(fd, buf, n, off);
  iovec one{const_cast<void*>(buf), n};
  return write(Op::pwrite, fd, &one, 1, off);
}

ssize_t FaultSys::pwritev(int fd, const iovec* iov, int iovcnt, int64_t off) {
  if (!tracked(fd)) return Sys::pwritev(fd, iov, iovcnt, off);
  return write(Op::pwritev, fd, iov, iovcnt, off);
}

ssize_t FaultSys::write(Op op, int fd, const iovec* iov, int iovcnt, int64_t off) {
  size_t total = 0;
  for (int i = 0; i < iovcnt; ++i) total += iov[i].iov_len;
  Fault f = arrive({op, off, total, op == Op::pwritev ? iovcnt : 0});
  switch (f) {
    case Fault::none:
      return writeThrough(op, fd, iov, iovcnt, off, total);
    case Fault::shorten:
      // The limit may fall inside a buffer: of 100 bytes 50 land, and the caller gets 50 back, not
      // an error.
      return writeThrough(op, fd, iov, iovcnt, off, total / 2);
    case Fault::failPartWay:
      // The half that lands is journaled, so a crash image can hold bytes of a call that reported
      // failure. errno is set afterwards because the real write may change it.
      writeThrough(op, fd, iov, iovcnt, off, total / 2);
      errno = err_;
      return -1;
    case Fault::powerCut: {
      size_t before = 0;
      // Four buffers let the first two land, three only the first. A single buffer gives 1 / 2 =
      // 0, so a plain pwrite lands nothing.
      for (int i = 0; i < iovcnt / 2; ++i) before += iov[i].iov_len;
      if (before) writeThrough(op, fd, iov, iovcnt, off, before);
      errno = EIO;
      return -1;
    }
    case Fault::fail:
      break;
  }
  errno = err_;
  return -1;
}

// Builds a trimmed buffer list: buffers of 4096 and 20 bytes with limit 4106 become 4096 and 10. A
// limit of 0 returns 0 without a system call.
ssize_t FaultSys::writeThrough(Op op, int fd, const iovec* iov, int iovcnt, int64_t off, size_t limit) {
  std::vector<iovec> part;
  for (int i = 0; i < iovcnt && limit > 0; ++i) {
    size_t take = std::min(limit, iov[i].iov_len);
    part.push_back({iov[i].iov_base, take});
    limit -= take;
  }
  if (part.empty()) return 0;
  ssize_t done = op == Op::pwrite ? Sys::pwrite(fd, part[0].iov_base, part[0].iov_len, off)
                                  : Sys::pwritev(fd, part.data(), static_cast<int>(part.size()), off);
  // Journals the count the system reports, not the count asked for, so a genuinely short write is
  // recorded as short. The bytes are copied because the caller may reuse its buffers.
  if (done > 0 && journal_) {
    std::string bytes;
    for (const iovec& v : part) {
      if (bytes.size() >= static_cast<size_t>(done)) break;
      size_t take = std::min(v.iov_len, static_cast<size_t>(done) - bytes.size());
      bytes.append(static_cast<const char*>(v.iov_base), take);
    }
    pending_.push_back({false, off, std::move(bytes)});
  }
  return done;
}

int FaultSys::ftruncate(int fd, int64_t len) {
  if (!tracked(fd)) return Sys::ftruncate(fd, len);
  Fault f = arrive({Op::ftruncate, len, 0});
  if (f == Fault::fail || f == Fault::powerCut) {
    errno = f == Fault::fail ? err_ : EIO;
    return -1;
  }
  int rc = Sys::ftruncate(fd, len);
  // Length changes share the queue with writes because their order matters: a write before a
  // shrink can be cut off by it, one after it cannot.
  if (rc == 0 && journal_) pending_.push_back({true, len, {}});
  return rc;
}

// Replays in issue order, so where writes overlap the later one wins.
int FaultSys::flush() {
  for (const Pending& p : pending_) {
    if (p.truncate)
      durable_.resize(static_cast<size_t>(p.off), '\0');
    else
      putAt(durable_, p.off, p.bytes);
  }
  pending_.clear();
  return 0;
}

int FaultSys::fdatasync(int fd) {
  if (!tracked(fd)) return Sys::fdatasync(fd);
  Fault f = arrive({Op::fdatasync, 0, 0});
  // A failed sync leaves pending_ untouched: those writes stay at risk, and a later successful
  // sync can still make them durable.
  if (f == Fault::fail || f == Fault::powerCut) {
    errno = f == Fault::fail ? err_ : EIO;
    return -1;
  }
  return flush();
}

int FaultSys::fsync(int fd) {
  if (!tracked(fd)) return Sys::fsync(fd);
  Fault f = arrive({Op::fsync, 0, 0});
  if (f == Fault::fail || f == Fault::powerCut) {
    errno = f == Fault::fail ? err_ : EIO;
    return -1;
  }
  return flush();
}

int FaultSys::pageSize() { return pageSize_ > 0 ? pageSize_ : Sys::pageSize(); }

std::vector<FaultSys::Piece> FaultSys::pendingPieces() const {
  const int64_t ps = pageSize_ > 0 ? pageSize_ : Sys::real().pageSize();
  std::vector<Piece> out;
  for (const Pending& p : pending_) {
    if (p.truncate) {
      out.push_back({true, p.off, {}});
      continue;
    }
    // Cut at every page boundary of the file: a write may be torn at any of them.
    int64_t off = p.off;
    size_t at = 0;
    while (at < p.bytes.size()) {
      // The first boundary strictly past off. With 4096-byte pages, 20 bytes at 4086 give 10 bytes
      // up to 4096, then 10 more, where next is 8192.
      int64_t next = (off / ps + 1) * ps;
      size_t take = std::min<size_t>(p.bytes.size() - at, static_cast<size_t>(next - off));
      out.push_back({false, off, p.bytes.substr(at, take)});
      at += take;
      off += static_cast<int64_t>(take);
    }
  }
  return out;
}

std::string FaultSys::crashImage(const std::vector<bool>& keep) const {
  std::vector<Piece> pieces = pendingPieces();
  // Flags go by piece, not by call, so keep must be sized from the current pendingPieces(); a
  // write or sync in between can change the count.
  if (keep.size() != pieces.size()) throw std::logic_error("crashImage: one flag per pending piece");
  std::string image = durable_;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!keep[i]) continue;
    if (pieces[i].truncate)
      image.resize(static_cast<size_t>(pieces[i].off), '\0');
    else
      putAt(image, pieces[i].off, pieces[i].bytes);
  }
  return image;
}

// For n = 4 this gives 10 choices: none, all, prefixes of 1, 2 and 3, all but piece 0, all but
// piece 2, and three random ones. Small n yields repeats, which are kept.
std::vector<std::vector<bool>> crashChoices(size_t n, uint64_t seed) {
  std::vector<std::vector<bool>> out{std::vector<bool>(n, false)};
  // Must return here: n - 1 would wrap around and allBut[0] would not exist.
  if (n == 0) return out;
  out.push_back(std::vector<bool>(n, true));
  for (size_t k : {size_t{1}, n / 2, n - 1}) {
    if (k == 0 || k >= n) continue;
    std::vector<bool> prefix(n, false);
    std::fill(prefix.begin(), prefix.begin() + static_cast<long>(k), true);
    out.push_back(prefix);
  }
  for (size_t skip : {size_t{0}, n / 2}) {
    std::vector<bool> allBut(n, true);
    allBut[skip] = false;
    out.push_back(allBut);
  }
  std::mt19937_64 rng(seed);
  for (int r = 0; r < 3 && n > 1; ++r) {
    std::vector<bool> subset(n);
    for (size_t i = 0; i < n; ++i) subset[i] = rng() & 1;
    out.push_back(subset);
  }
  return out;
}


void writeFile(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
    // Zero counts as failure too, since retrying without progress might never end.
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("pwrite " + path + ": " + std::strerror(errno));
    }
    at += static_cast<size_t>(n);
  }
  ::close(fd);
}

std::string readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  std::string out = readAll(fd);
  ::close(fd);
  return out;
}

}  // namespace vorp_test
