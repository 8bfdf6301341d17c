// The fault-injecting wrapper the crash tests rely on: what counts as durable, how pending
// writes tear, and which calls a fault hits.
#include "tests/vorp/fault_sys.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace vorp_test {
namespace {

using Fault = FaultSys::Fault;

constexpr int kPage = 4096;

class FaultSysTest : public testing::Test {
 protected:
  void SetUp() override {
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
  std::string torn = sys_.crashImage({true, false, true});
  EXPECT_EQ(torn.size(), 4u * kPage);
  EXPECT_EQ(torn.substr(kPage - 10, 10), std::string(10, 'a'));
  EXPECT_EQ(torn.substr(kPage, 10), std::string(10, '\0'));  // the torn-off half never landed
  EXPECT_EQ(torn.substr(3 * kPage), std::string(kPage, 'b'));

  ASSERT_EQ(sys_.fdatasync(fd_), 0);
  EXPECT_TRUE(sys_.pendingPieces().empty());
  EXPECT_EQ(sys_.durableImage(), readFile(path_));
}

TEST_F(FaultSysTest, FaultsHitTheArmedCallOnly) {
  struct Case {
    Fault fault;
    int at;
    ssize_t first, second;  // results of two 100-byte writes
    int syncResult;
  };
  const Case cases[] = {
      {Fault::none, 0, 100, 100, 0},
      {Fault::fail, 1, 100, -1, 0},
      {Fault::shorten, 0, 50, 100, 0},
      {Fault::powerCut, 1, 100, -1, -1},  // and everything after it
  };
  for (const Case& c : cases) {
    sys_.inject(c.fault, c.at, ENOSPC);
    EXPECT_EQ(put(0, 100, 'x'), c.first) << int(c.fault);
    EXPECT_EQ(put(100, 100, 'y'), c.second) << int(c.fault);
    EXPECT_EQ(sys_.fdatasync(fd_), c.syncResult) << int(c.fault);
    EXPECT_EQ(sys_.calls().size(), 3u);
    EXPECT_EQ(sys_.poweredOff(), c.fault == Fault::powerCut);
  }
}

}  // namespace
}  // namespace vorp_test
