// Tx::Root: the top level through the calls of any bucket, refusing pairs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vorp/read_fixture.h"
#include "vorp/vorp.h"

namespace vorp_test {
namespace {

using vorp::Bytes;
using vorp::Error;

// Gives each test its own database; o is declared after f, so the database is destroyed before the
// file object.
class RootTest : public ::testing::Test {
 protected:
  static constexpr size_t ps = 4096;
  void SetUp() override {
    o = openWith(f.path, ps);
    ASSERT_FALSE(o.err) << o.err.message();
  }
  // Typed as the base class, so the tests work on vorp::Tx and not on TxImpl.
  vorp::DB& pub() { return *o.db; }
  TempFile f;
  Opened o;
};

// Every entry of a bucket as "key" (a sub-bucket) or "key=value".
std::vector<std::string> entries(const vorp::Bucket& b) {
  std::vector<std::string> out;
  Error err = b.ForEach([&](Bytes k, Bytes v) -> Error {
    out.push_back(v.absent() ? k.str() : k.str() + "=" + v.str());
    return {};
  });
  // A failed walk is reported here, and the entries gathered so far are still returned.
  EXPECT_FALSE(err) << err.message();
  return out;
}

std::vector<std::string> keys(vorp::Cursor c) {
  std::vector<std::string> out;
  // An absent key ends the loop, so an empty bucket gives an empty list.
  for (Bytes k = c.First().first; k.present(); k = c.Next().first) out.push_back(k.str());
  return out;
}

TEST_F(RootTest, WorksAsTheCallsOfTheTransaction) {
  // The lambdas check with EXPECT because ASSERT returns no value, which a function returning
  // Error cannot do.
  ASSERT_FALSE(pub().Update([](vorp::Tx& tx) -> Error {
    vorp::Bucket* root = tx.Root();
    EXPECT_EQ(root, tx.Root());
    EXPECT_TRUE(root->Writable());
    // Created out of key order, each bucket holding its own name under "k", so the later reads can
    // show both the order and which bucket is which.
    for (const char* name : {"b", "a", "c"}) {
      auto [b, err] = root->CreateBucket(B(name));
      if (err) return err;
      if (Error e = b->Put(B("k"), B(name))) return e;
    }
    EXPECT_EQ(root->CreateBucket(B("a")).second, vorp::ErrBucketExists);
    EXPECT_EQ(root->Nested(B("a")), tx.Bucket(B("a")));
    // Renaming through the root and deleting through the transaction leaves "a" and "d" of the
    // three.
    if (Error e = root->RenameBucket(B("c"), B("d"))) return e;
    return tx.DeleteBucket(B("b"));
  }));

  ASSERT_FALSE(pub().View([](vorp::Tx& tx) -> Error {
    vorp::Bucket* root = tx.Root();
    EXPECT_FALSE(root->Writable());
    EXPECT_EQ(entries(*root), (std::vector<std::string>{"a", "d"}));
    EXPECT_TRUE(root->Get(B("a")).absent());  // a bucket, as at any other level
    // "d" still holds "c", the name it was created with: the rename kept the contents.
    EXPECT_EQ(root->Nested(B("d"))->Get(B("k")).str(), "c");
    EXPECT_EQ(tx.Bucket(B("b")), nullptr);
    EXPECT_EQ(keys(root->Cursor()), keys(tx.Cursor()));
    EXPECT_EQ(keys(root->Cursor()), (std::vector<std::string>{"a", "d"}));
    return {};
  }));
}

TEST_F(RootTest, RefusesPairsAndKeepsItsBuckets) {
  ASSERT_FALSE(pub().Update([](vorp::Tx& tx) { return tx.CreateBucket(B("a")).second; }));

  struct Case {
    const char* what;
    bool writable;
    bool ended;
    bool put;  // else Delete
    const char* key;
    Error want;
  };
  // The read-only and ended deletes name the bucket "a" yet want the transaction's error, so that
  // check must win over ErrIncompatibleValue. Deleting a missing key succeeds.
  const Case cases[] = {
      {"put", true, false, true, "k", vorp::ErrIncompatibleValue},
      {"put over a bucket", true, false, true, "a", vorp::ErrIncompatibleValue},
      {"put, read-only", false, false, true, "k", vorp::ErrTxNotWritable},
      {"put, ended", true, true, true, "k", vorp::ErrTxClosed},
      {"delete of a bucket", true, false, false, "a", vorp::ErrIncompatibleValue},
      {"delete of a missing key", true, false, false, "k", Error()},
      {"delete, read-only", false, false, false, "a", vorp::ErrTxNotWritable},
      {"delete, ended", true, true, false, "a", vorp::ErrTxClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [tx, err] = pub().Begin(c.writable);
    ASSERT_FALSE(err) << err.message();
    // Taken before the rollback, so the ended cases call a root whose transaction is over but
    // whose tx object still exists.
    vorp::Bucket* root = tx->Root();
    if (c.ended) {
      ASSERT_FALSE(tx->Rollback());
    }
    Error got = c.put ? root->Put(B(c.key), B("v")) : root->Delete(B(c.key));
    EXPECT_EQ(got, c.want) << got.message();
    if (!c.ended) {
      // Writable cases commit even after a refusal, so a change made in spite of the error would
      // show in the final View.
      ASSERT_FALSE(c.writable ? tx->Commit() : tx->Rollback());
    }
  }
  ASSERT_FALSE(pub().View([](vorp::Tx& tx) -> Error {
    EXPECT_EQ(entries(*tx.Root()), std::vector<std::string>{"a"});
    // "a" was created empty; a put that went through over it would show here or in the list above.
    EXPECT_TRUE(entries(*tx.Bucket(B("a"))).empty());
    return {};
  }));
}

TEST(Root, DeleteLeavesAPairOfADamagedTopLevel) {
  // branchOverLeaves holds pairs at the top level, which the file format does not allow.
  ImageDb image(FileBuilder::branchOverLeaves(), true);
  vorp::Tx& tx = *image.tx;
  // With no bucket named "c" here, the refusal covers a plain pair too, and Get still finds its
  // value afterwards.
  EXPECT_EQ(tx.Root()->Delete(B("c")), vorp::ErrIncompatibleValue);
  EXPECT_EQ(tx.Root()->Get(B("c")).str(), "C");
}

}  // namespace
}  // namespace vorp_test
