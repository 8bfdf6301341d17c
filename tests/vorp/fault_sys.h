// A Sys that passes calls to the real system but can make the write and sync calls on
// the database file fail, come up short, or stop as if the power went out.
//
// It keeps a journal of what the file durably holds: the image at the last completed
// fdatasync/fsync, plus the writes issued since. After a power cut, any page-granular
// choice of those later writes may have reached the disk; crashImage() rebuilds the file
// for one such choice. Real flushes are skipped (durability is simulated), which keeps
// tests fast.
#pragma once

#include <sys/uio.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vorp/sys.h"

namespace vorp_test {

class FaultSys : public vorp::Sys {
 public:
  // The calls that are counted and can be made to fail: those that change the file.
  enum class Op { pwrite, pwritev, fdatasync, fsync, ftruncate };
  struct Call {
    Op op;
    int64_t off = 0;  // pwrite, pwritev: offset; ftruncate: new length
    size_t len = 0;   // pwrite, pwritev: bytes asked for
    int vectors = 0;  // pwritev: buffers
    bool isWrite() const { return op == Op::pwrite || op == Op::pwritev; }
  };

  enum class Fault {
    none,
    fail,         // the call fails with the errno and changes nothing; later calls work again
    shorten,      // a write writes only the first half of its bytes and says so
    failPartWay,  // a write writes the first half of its bytes, then fails with the errno
    powerCut      // the call and every later one fails with EIO; of a vectored write, the
                  // buffers before the middle one reach the file first (a cut between them)
  };

  // pageSize 0: the real page size. Without a journal there are no crash images, and
  // opening a large file costs nothing.
  explicit FaultSys(int pageSize = 0, bool journal = true) : pageSize_(pageSize), journal_(journal) {}

  // Arms one fault at the counted call with the given index (0 = the next counted call
  // after arming). Clears the call log.
  void inject(Fault fault, int64_t at, int err = EIO);
  // Arms one fault at the first counted call that matches. Clears the call log.
  void injectWhen(Fault fault, std::function<bool(const Call&)> when, int err = EIO);
  void disarm() { fault_ = Fault::none; }

  // Counted calls since the last inject() or clearLog(), in order.
  const std::vector<Call>& calls() const { return calls_; }
  void clearLog() { calls_.clear(); }
  bool poweredOff() const { return poweredOff_; }

  // One page-aligned piece of a write not yet covered by a completed flush (or a
  // pending length change), in issue order.
  struct Piece {
    bool truncate = false;
    int64_t off = 0;  // truncate: the new length
    std::string bytes;
  };
  std::vector<Piece> pendingPieces() const;
  // The file as it would be found after a power cut in which exactly the pieces whose
  // flag is set reached the disk (keep.size() == pendingPieces().size()).
  std::string crashImage(const std::vector<bool>& keep) const;
  const std::string& durableImage() const { return durable_; }

  int open(const char* path, int flags, mode_t mode) override;
  int close(int fd) override;
  ssize_t pwrite(int fd, const void* buf, size_t n, int64_t off) override;
  ssize_t pwritev(int fd, const iovec* iov, int iovcnt, int64_t off) override;
  int ftruncate(int fd, int64_t len) override;
  int fdatasync(int fd) override;
  int fsync(int fd) override;
  int pageSize() override;

 private:
  struct Pending {
    bool truncate;
    int64_t off;
    std::string bytes;
  };
  bool tracked(int fd) const { return fd >= 0 && fd == fd_; }
  // Logs a counted call; returns the fault that applies to it (none if it may go ahead).
  Fault arrive(Call call);
  // pwrite (one buffer) and pwritev: the fault applied, then the bytes that land journaled.
  ssize_t write(Op op, int fd, const iovec* iov, int iovcnt, int64_t off);
  // Writes at most limit bytes of the buffers through the real system and journals them.
  ssize_t writeThrough(Op op, int fd, const iovec* iov, int iovcnt, int64_t off, size_t limit);
  // A completed flush: everything issued so far is durable.
  int flush();

  int pageSize_;
  bool journal_;
  int fd_ = -1;
  std::string durable_;
  std::vector<Pending> pending_;
  std::vector<Call> calls_;
  Fault fault_ = Fault::none;
  int64_t faultAt_ = -1;
  std::function<bool(const Call&)> when_;
  int err_ = EIO;
  bool poweredOff_ = false;
};

// Which of n pending pieces reached the disk, for a sample of power cuts: none, all, a few
// prefixes in issue order (a write torn at a page boundary), all but one, and a few random
// subsets drawn from seed (the disk reordering pages).
std::vector<std::vector<bool>> crashChoices(size_t n, uint64_t seed);

// Writes bytes as the whole content of path (created or truncated), through the real system.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace vorp_test
