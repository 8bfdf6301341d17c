// The fault-injecting wrapper the crash tests rely on: what counts as durable, how pending
// writes tear, and which calls a fault hits.
#include "tests/vorp/fault_sys.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace vorp_test {
namespace {

using Fault = FaultSys::Fault;

// Passed to sys_ in place of the machine's page size, so the piece offsets expected below hold
// everywhere.
constexpr int kPage = 4096;

// The file is filled before sys_ opens it, so its page of 'o' is part of the durable image and a
// test begins with nothing pending.
class FaultSysTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time from sharing a file.
    path_ = testing::TempDir() + "faultsys_" + std::to_string(::getpid()) + ".bin";
    writeFile(path_, std::string(kPage, 'o'));  // one durable page of 'o'
    fd_ = sys_.open(path_.c_str(), O_RDWR, 0600);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    sys_.close(fd_);
    std::remove(path_.c_str());
  }
  ssize_t put(int64_t off, size_t n, char c) {
    std::string b(n, c);
    return sys_.pwrite(fd_, b.data(), n, off);
  }

  FaultSys sys_{kPage};
  std::string path_;
  int fd_ = -1;
};

TEST_F(FaultSysTest, PendingWritesTearAtPageBoundariesAndAFlushMakesThemDurable) {
  ASSERT_EQ(put(kPage - 10, 20, 'a'), 20);  // straddles the first boundary
  ASSERT_EQ(put(3 * kPage, kPage, 'b'), kPage);
  auto pieces = sys_.pendingPieces();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].off, kPage - 10);
  EXPECT_EQ(pieces[0].bytes.size(), 10u);
  EXPECT_EQ(pieces[1].off, kPage);
  EXPECT_EQ(pieces[2].off, 3 * kPage);

  EXPECT_EQ(sys_.crashImage({false, false, false}), std::string(kPage, 'o'));
  // Keeping the last piece stretches the image to 16384 bytes, so the dropped middle piece and the
  // never-written page 2 both read as zeros.
  std::string torn = sys_.crashImage({true, false, true});
  EXPECT_EQ(torn.size(), 4u * kPage);
  EXPECT_EQ(torn.substr(kPage - 10, 10), std::string(10, 'a'));
  EXPECT_EQ(torn.substr(kPage, 10), std::string(10, '\0'));  // the torn-off half never landed
  EXPECT_EQ(torn.substr(3 * kPage), std::string(kPage, 'b'));

  ASSERT_EQ(sys_.fdatasync(fd_), 0);
  EXPECT_TRUE(sys_.pendingPieces().empty());
  // The real file took the writes when they were issued, so replaying the journal must arrive at
  // exactly its content.
  EXPECT_EQ(sys_.durableImage(), readFile(path_));
}

TEST_F(FaultSysTest, FaultsHitTheArmedCallOnly) {
  struct Case {
    Fault fault;
    int at;
    ssize_t first, second;  // results of two 100-byte writes
    int syncResult;
  };
  // Index 0 is the first write, 1 the second and 2 the sync. Shortening call 0 returns 100 / 2 =
  // 50 and leaves the second write whole.
  const Case cases[] = {
      {Fault::none, 0, 100, 100, 0},
      {Fault::fail, 1, 100, -1, 0},
      {Fault::shorten, 0, 50, 100, 0},
      {Fault::powerCut, 1, 100, -1, -1},  // and everything after it
  };
  for (const Case& c : cases) {
    // Restarts the call index at 0 and restores power, so the rows do not depend on each other.
    sys_.inject(c.fault, c.at, ENOSPC);
    EXPECT_EQ(put(0, 100, 'x'), c.first) << int(c.fault);
    EXPECT_EQ(put(100, 100, 'y'), c.second) << int(c.fault);
    EXPECT_EQ(sys_.fdatasync(fd_), c.syncResult) << int(c.fault);
    // Holds for the power cut as well, because a call is logged before its fault is decided.
    EXPECT_EQ(sys_.calls().size(), 3u);
    EXPECT_EQ(sys_.poweredOff(), c.fault == Fault::powerCut);
  }
}

TEST_F(FaultSysTest, AVectoredWriteJournalsItsBuffersAsOneWrite) {
  // The buffers end at 4086, 4106 and 8202, so b straddles the first page boundary and c the
  // second. The pieces are therefore 4096, 4096 and 10 bytes long.
  const std::string a(kPage - 10, 'a'), b(20, 'b'), c(kPage, 'c');
  iovec v[] = {{const_cast<char*>(a.data()), a.size()},
               {const_cast<char*>(b.data()), b.size()},
               {const_cast<char*>(c.data()), c.size()}};
  ASSERT_EQ(sys_.pwritev(fd_, v, 3, 0), ssize_t(2 * kPage + 10));
  ASSERT_EQ(sys_.calls().size(), 1u);
  EXPECT_EQ(sys_.calls()[0].op, FaultSys::Op::pwritev);
  EXPECT_EQ(sys_.calls()[0].len, size_t(2 * kPage + 10));
  EXPECT_EQ(sys_.calls()[0].vectors, 3);
  auto pieces = sys_.pendingPieces();  // cut at page boundaries, not at buffer ones
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].bytes, a + b.substr(0, 10));
  EXPECT_EQ(pieces[1].bytes, b.substr(10) + c.substr(0, kPage - 10));
  EXPECT_EQ(pieces[2].bytes, c.substr(kPage - 10));
  EXPECT_EQ(sys_.crashImage({true, true, true}), a + b + c);
  // Without piece 0 the old page of 'o' shows through, and without piece 2 the image ends after
  // two pages.
  EXPECT_EQ(sys_.crashImage({false, true, false}), std::string(kPage, 'o') + pieces[1].bytes);
}

TEST_F(FaultSysTest, FaultsOnAVectoredWriteLandWhatTheySay) {
  // Four buffers of one page each at page 1; what reached the file's cache afterwards.
  struct Case {
    Fault fault;
    ssize_t result;
    size_t landed;  // bytes, from the start
    bool off;       // powered off after it
  };
  const Case cases[] = {
      {Fault::none, 4 * kPage, 4 * kPage, false},
      {Fault::fail, -1, 0, false},
      {Fault::shorten, 2 * kPage, 2 * kPage, false},
      {Fault::failPartWay, -1, 2 * kPage, false},
      {Fault::powerCut, -1, 2 * kPage, true},  // between the second and the third buffer
  };
  const std::string bytes = std::string(kPage, '1') + std::string(kPage, '2') + std::string(kPage, '3') +
                            std::string(kPage, '4');
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.fault));
    // Makes the bytes of earlier rows durable, so that only this row's write is pending when the
    // image is built.
    ASSERT_EQ(sys_.fdatasync(fd_), 0);
    std::string before = sys_.durableImage();
    sys_.inject(c.fault, 0, ENOSPC);
    iovec v[4];
    for (int i = 0; i < 4; ++i) v[i] = {const_cast<char*>(bytes.data()) + i * kPage, size_t(kPage)};
    // Cleared so that a value left by an earlier call cannot satisfy the check below.
    errno = 0;
    EXPECT_EQ(sys_.pwritev(fd_, v, 4, kPage), c.result);
    if (c.result < 0) {
      EXPECT_EQ(errno, c.fault == Fault::powerCut ? EIO : ENOSPC);
    }
    EXPECT_EQ(sys_.poweredOff(), c.off);
    // With all flags set, the image shows everything that landed, including the half written by a
    // call that returned -1.
    std::string landed = sys_.crashImage(std::vector<bool>(sys_.pendingPieces().size(), true));
    std::string want = before;
    // Only grows: the first row leaves the image five pages long, and a later row that lands less
    // must not shorten it.
    if (want.size() < kPage + c.landed) want.resize(kPage + c.landed, '\0');
    want.replace(kPage, c.landed, bytes.substr(0, c.landed));
    EXPECT_EQ(landed, want);
    sys_.disarm();
    // disarm() clears the fault but not a power cut. inject() lifts that too and empties the log,
    // so the next row's sync can succeed.
    sys_.inject(Fault::none, -1);
  }
}

}  // namespace
}  // namespace vorp_test
