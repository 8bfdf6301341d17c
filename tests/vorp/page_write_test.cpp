// How page buffers reach the file: the positioned write resumes short and interrupted
// calls, and a large commit writes every page once, in calls of bounded size, while it holds
// no more than a batch of page buffers.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/vorp/db_content.h"
#include "tests/vorp/fault_sys.h"
#include "vorp/vorp.h"
#include "internals.h"

namespace vorp_test {
namespace {

using vorp::Error;
using Op = FaultSys::Op;

constexpr size_t kPage = 4096;

std::string tempPath(const char* what) {
  return testing::TempDir() + "page_write_" + what + "_" + std::to_string(::getpid()) + ".vorp";
}

// Once armed, every write call takes at most cap bytes, every other one is first
// interrupted (EINTR, nothing written), and with stuck set nothing is written at all.
class StingySys : public FaultSys {
 public:
  StingySys() : FaultSys(int(kPage), false) {}
  ssize_t pwrite(int fd, const void* buf, size_t n, int64_t off) override {
    iovec one{const_cast<void*>(buf), n};
    if (!armed) return FaultSys::pwrite(fd, buf, n, off);
    return stingy(fd, &one, 1, off, false);
  }
  ssize_t pwritev(int fd, const iovec* iov, int iovcnt, int64_t off) override {
    if (!armed) return FaultSys::pwritev(fd, iov, iovcnt, off);
    return stingy(fd, iov, iovcnt, off, true);
  }

  bool armed = false;
  size_t cap = SIZE_MAX;
  bool stuck = false;
  std::vector<int> vectors;  // per call that wrote: 0 for pwrite, else the buffers given

 private:
  ssize_t stingy(int fd, const iovec* iov, int iovcnt, int64_t off, bool vectored) {
    if ((interrupt_ = !interrupt_)) {
      errno = EINTR;
      return -1;
    }
    if (stuck) return 0;
    vectors.push_back(vectored ? iovcnt : 0);
    std::vector<iovec> part;
    size_t left = cap;
    for (int i = 0; i < iovcnt && left > 0; ++i) {
      part.push_back({iov[i].iov_base, std::min(left, iov[i].iov_len)});
      left -= part.back().iov_len;
    }
    if (part.size() == 1) return FaultSys::pwrite(fd, part[0].iov_base, part[0].iov_len, off);
    return FaultSys::pwritev(fd, part.data(), int(part.size()), off);
  }
  bool interrupt_ = false;
};

// A fresh database opened through a StingySys, disarmed until the test arms it.
class WriteAt : public testing::Test {
 protected:
  void SetUp() override {
    std::remove(path.c_str());
    auto [handle, err] = openDb(path, &sys);
    ASSERT_EQ(err, Error()) << err.message();
    db = vorp::engineSide(std::move(handle));
  }
  void TearDown() override {
    db.reset();
    std::remove(path.c_str());
  }
  const std::string path = tempPath("write_at");
  StingySys sys;
  std::unique_ptr<vorp::DBImpl> db;
};

TEST_F(WriteAt, ResumesShortAndInterruptedWritesUntilEveryByteLands) {
  // Three buffers: a short one, one across a page boundary, one of several pages.
  const std::string a(10, 'a'), b(kPage + 7, 'b'), c(3 * kPage, 'c');
  const std::string all = a + b + c;
  // Caps that end a call inside the first buffer, exactly at its end, at a page boundary,
  // inside a later buffer, and not at all.
  const size_t caps[] = {1, 4, 10, kPage, kPage + 17, SIZE_MAX};
  int64_t at = 10 * kPage;
  for (size_t cap : caps) {
    SCOPED_TRACE(cap);
    sys.armed = true;
    sys.cap = cap;
    sys.vectors.clear();
    iovec bufs[] = {{const_cast<char*>(a.data()), a.size()},
                    {const_cast<char*>(b.data()), b.size()},
                    {const_cast<char*>(c.data()), c.size()}};
    ASSERT_EQ(db->writeAt(std::span(bufs), at), Error());
    // Each call takes what it may; vectored while more than one buffer is left, a plain
    // pwrite for the last one.
    EXPECT_EQ(sys.vectors.size(), cap == SIZE_MAX ? 1 : (all.size() + cap - 1) / cap);
    EXPECT_EQ(sys.vectors.front(), 3);
    EXPECT_EQ(sys.vectors.back(), cap >= all.size() ? 3 : 0);
    EXPECT_EQ(readFile(path).substr(size_t(at), all.size()), all);
    at += 8 * int64_t(kPage);
  }
}

TEST_F(WriteAt, ACallThatWritesNothingIsAShortWrite) {
  sys.armed = true;
  sys.stuck = true;
  const std::string bytes(2 * kPage, 'x');
  iovec bufs[] = {{const_cast<char*>(bytes.data()), kPage}, {const_cast<char*>(bytes.data()) + kPage, kPage}};
  EXPECT_EQ(db->writeAt(std::span(bufs), 8 * kPage).message(), "short write");
}

// Notes, at every write call of a commit, how many page buffers the writer holds.
class HeldPages : public FaultSys {
 public:
  HeldPages() : FaultSys(int(kPage)) {}
  ssize_t pwrite(int fd, const void* buf, size_t n, int64_t off) override {
    note();
    return FaultSys::pwrite(fd, buf, n, off);
  }
  ssize_t pwritev(int fd, const iovec* iov, int iovcnt, int64_t off) override {
    note();
    return FaultSys::pwritev(fd, iov, iovcnt, off);
  }
  vorp::DBImpl* db = nullptr;
  size_t most = 0;

 private:
  void note() {
    if (db && db->writer()) most = std::max(most, db->writer()->newPages().size());
  }
};

TEST(BigCommit, WritesEveryPageOnceInBoundedCallsAllBeforeTheFlushHoldingABatchAtMost) {
  const std::string path = tempPath("big");
  std::remove(path.c_str());
  HeldPages sys;
  auto [handle, err] = openDb(path, &sys);
  ASSERT_EQ(err, Error()) << err.message();
  auto db = vorp::engineSide(std::move(handle));
  sys.db = db.get();
  Content want;
  Content& bucket = want.buckets["b"];
  sys.clearLog();
  ASSERT_EQ(db->Update([&](vorp::Tx& tx) {
    auto [b, cerr] = tx.CreateBucket(vorp::Bytes::of("b"));
    if (cerr) return cerr;
    // Values of all sizes up to several pages, in mixed key order.
    for (int i = 0; i < 5000; ++i) {
      char k[16];
      std::snprintf(k, sizeof k, "k%05d", (i * 7919) % 5000);
      std::string v(i % 97 == 0 ? 3 * kPage + size_t(i) : 300 + size_t(i % 200), char('a' + i % 26));
      bucket.pairs[k] = v;
      if (Error e = b->Put(vorp::Bytes::of(k), vorp::Bytes::of(v))) return e;
    }
    return Error();
  }),
            Error());

  // Page by page, which write call wrote it; every data write comes before the first
  // flush, and the meta page alone goes between the two flushes.
  std::map<int64_t, size_t> writerOf;
  size_t flushes = 0, dataWrites = 0, vectored = 0;
  const auto& calls = sys.calls();
  for (size_t i = 0; i < calls.size(); ++i) {
    const FaultSys::Call& c = calls[i];
    if (c.op == Op::fdatasync) ++flushes;
    if (!c.isWrite()) continue;
    EXPECT_LE(c.len, size_t(256) << 10) << "call " << i;
    EXPECT_EQ(c.off % int64_t(kPage), 0) << "call " << i;
    if (flushes == 1) {
      EXPECT_TRUE(c.op == Op::pwrite && c.off <= int64_t(kPage) && c.len <= kPage) << "call " << i;
      continue;
    }
    EXPECT_EQ(flushes, 0u) << "data write after the first flush, call " << i;
    EXPECT_GE(c.off, int64_t(2 * kPage)) << "a meta page written before the flush, call " << i;
    ++dataWrites;
    if (c.op == Op::pwritev) ++vectored;
    for (int64_t p = c.off; p < c.off + int64_t(c.len); p += int64_t(kPage)) {
      auto [it, fresh] = writerOf.emplace(p, i);
      EXPECT_TRUE(fresh) << "page " << p / int64_t(kPage) << " written by calls " << it->second << " and " << i;
    }
  }
  EXPECT_EQ(flushes, 2u);
  EXPECT_GT(vectored, 4u);
  // A batch is 1 MiB of pages; the commit writes several times that.
  EXPECT_GT(writerOf.size(), 4 * 256u);
  EXPECT_GT(sys.most, 0u);
  EXPECT_LE(sys.most, 260u) << "page buffers held while writing";

  Snapshot s = snapshot(*db);
  ASSERT_EQ(s.err, Error()) << s.err.message();
  EXPECT_EQ(firstDifference(want, s.content), "");
  EXPECT_EQ(s.findings, std::vector<std::string>());
  db.reset();
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vorp_test
