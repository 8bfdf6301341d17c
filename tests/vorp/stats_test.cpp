// Page statistics of a committed state.
#include <gtest/gtest.h>

#include <string>

#include "tests/vorp/write_fixture.h"

namespace vorp_test {
namespace {

using vorp::Error;
using vorp::Tx;

class Stats : public WriteFixture {
 protected:
  vorp::TxStats stats() {
    vorp::TxStats s;
    EXPECT_FALSE(db->View([&](Tx& tx) {
      s = tx.Stats();
      return Error();
    }));
    return s;
  }
};

TEST_F(Stats, NewFile) {
  vorp::TxStats s = stats();
  EXPECT_EQ(s.fileSize, int64_t(4 * ps));
  EXPECT_EQ(s.pageSize, ps);
  EXPECT_EQ(s.pages, 4u);
  EXPECT_EQ(s.metaPages, 2u);
  EXPECT_EQ(s.freelistPages, 1u);
  EXPECT_EQ(s.leafPages, 1u);
  EXPECT_EQ(s.branchPages + s.overflowPages + s.freePages + s.pendingPages, 0u);
  EXPECT_EQ(s.depth, 1);
  EXPECT_EQ(s.inlineBuckets + s.pagedBuckets + s.pairs + s.keyBytes + s.valueBytes, 0u);
  EXPECT_EQ(s.leafBytesUsed, 16u);
  EXPECT_EQ(s.leafBytesTotal, ps);
}

// "big": 80 pairs of 6-byte keys and 100-byte values under a branch, and one pair whose
// 10000-byte value needs overflow pages; "big/small": an inline bucket of two pairs; "e": an
// empty inline bucket.
TEST_F(Stats, EveryKindCounted) {
  ASSERT_FALSE(db->Update([](Tx& tx) {
    vorp::Bucket* b = tx.CreateBucket(B("big")).first;
    for (int i = 0; i < 80; i++)
      if (Error e = b->Put(B("k" + std::to_string(10000 + i)), B(std::string(100, 'v')))) return e;
    if (Error e = b->Put(B("z"), B(std::string(10000, 'w')))) return e;
    vorp::Bucket* small = b->CreateBucket(B("small")).first;
    if (Error e = small->Put(B("a"), B(""))) return e;
    if (Error e = small->Put(B("b"), B("12"))) return e;
    return tx.CreateBucket(B("e")).second;
  }));
  vorp::TxStats s = stats();
  EXPECT_EQ(s.pagedBuckets, 1u);
  EXPECT_EQ(s.inlineBuckets, 2u);
  EXPECT_EQ(s.pairs, 83u);
  EXPECT_EQ(s.keyBytes, 80u * 6 + 1 + 5 + 2 + 3 + 1);
  EXPECT_EQ(s.valueBytes, 80u * 100 + 10000 + 2);
  EXPECT_EQ(s.depth, 2);
  EXPECT_EQ(s.branchPages, 1u);
  EXPECT_GE(s.leafPages, 4u);  // the root's leaf and the leaves of "big"
  EXPECT_EQ(s.overflowPages, 2u);
  EXPECT_EQ(s.metaPages + s.freelistPages + s.branchPages + s.leafPages + s.overflowPages + s.freePages +
                s.pendingPages,
            s.pages);
  EXPECT_GT(s.leafBytesUsed, s.keyBytes + s.valueBytes);
  EXPECT_LT(s.leafBytesUsed, s.leafBytesTotal);
  EXPECT_LT(s.branchBytesUsed, s.branchBytesTotal);
  EXPECT_EQ(s.leafBytesTotal, (s.leafPages + s.overflowPages) * ps);

  // The writer tells pending pages from free ones (none left once no reader is open); the
  // sum is the same.
  auto [tx, err] = db->Begin(true);
  ASSERT_FALSE(err);
  vorp::TxStats w = tx->Stats();
  EXPECT_EQ(w.freePages + w.pendingPages, s.freePages);
  EXPECT_EQ(w.pairs, s.pairs);
  ASSERT_FALSE(tx->Rollback());
}

// Free pages without the walk: what Stats counts, in a reader and in the writer, and their
// bytes; none in a new file.
TEST_F(Stats, FreeFromTheListAlone) {
  auto freeNow = [&](bool writable) {
    auto [tx, err] = db->Begin(writable);
    EXPECT_FALSE(err);
    const vorp::FreeSpace f = tx->Free();
    EXPECT_EQ(f.pages, tx->Stats().freePages);
    EXPECT_EQ(f.bytes, f.pages * ps);
    EXPECT_FALSE(tx->Rollback());
    return f.pages;
  };
  EXPECT_EQ(freeNow(false), 0u);
  EXPECT_EQ(freeNow(true), 0u);
  for (int round = 0; round < 2; round++) {
    ASSERT_FALSE(db->Update([&](Tx& tx) {
      vorp::Bucket* b = tx.CreateBucket(B("b" + std::to_string(round))).first;
      for (int i = 0; i < 200; i++)
        if (Error e = b->Put(B("k" + std::to_string(10000 + i)), B(std::string(200, 'v'))))
          return e;
      return round ? tx.DeleteBucket(B("b0")) : Error();
    }));
  }
  EXPECT_GT(freeNow(false), 10u);            // b0's pages, and the older copies of the top level
  EXPECT_EQ(freeNow(true), freeNow(false));  // no reader holds any page back
}

}  // namespace
}  // namespace vorp_test
