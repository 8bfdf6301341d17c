// 10,000 nested buckets created in one Update: the commit, a later write at the deepest
// level and the deletion of the whole chain walk the open buckets on the heap, so nesting
// costs no C++ stack (the sanitized build's larger frames included).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vorp/write_fixture.h"

namespace vorp_test {
namespace {

using vorp::BucketImpl;
using vorp::Error;
using vorp::TxImpl;

constexpr int levels = 10000;

// The bucket `levels` deep: "0", then "b" inside each.
BucketImpl* deepest(TxImpl& tx) {
  BucketImpl* b = tx.Bucket(B("0"));
  for (int i = 1; i < levels && b; i++) b = b->Nested(B("b"));
  return b;
}

class DeepWrite : public WriteFixture {};

TEST_F(DeepWrite, TenThousandLevelsInOneUpdate) {
  ASSERT_FALSE(db->Update([](TxImpl& tx) -> Error {
    auto [b, err] = tx.CreateBucket(B("0"));
    for (int i = 1; i < levels && !err; i++) std::tie(b, err) = b->CreateBucket(B("b"));
    return err ? err : b->Put(B("k"), B("v"));
  }));
  reopen();
  // Big enough to give the deepest bucket pages of its own.
  const std::string big(3000, 'w');
  ASSERT_FALSE(db->Update([&](TxImpl& tx) -> Error {
    EXPECT_EQ(checkFindings(tx), std::vector<std::string>());
    BucketImpl* b = deepest(tx);
    if (!b) return Error::make("deepest bucket missing");
    EXPECT_EQ(b->Get(B("k")).str(), "v");
    return b->Put(B("big"), B(big));
  }));
  reopen();
  ASSERT_FALSE(db->View([&](TxImpl& tx) -> Error {
    EXPECT_EQ(checkFindings(tx), std::vector<std::string>());
    BucketImpl* b = deepest(tx);
    EXPECT_NE(b, nullptr);
    if (b) {
      EXPECT_EQ(b->Get(B("big")).str(), big);
    }
    return {};
  }));
  ASSERT_FALSE(db->Update([](TxImpl& tx) { return tx.DeleteBucket(B("0")); }));
  Snapshot s = snapshot(*db);
  EXPECT_EQ(s.findings, std::vector<std::string>());
  EXPECT_EQ(firstDifference(Content(), s.content), "");
}

}  // namespace
}  // namespace vorp_test
