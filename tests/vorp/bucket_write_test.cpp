// BucketImpl writes: the checks and errors of CreateBucket, DeleteBucket, RenameBucket, Put
// and Delete, the stored values, and inline buckets moving to pages of their own and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/vorp/write_fixture.h"
#include "internals.h"

namespace vorp_test {
namespace {

using vorp::BucketImpl;
using vorp::Bytes;
using vorp::Error;
using vorp::TxImpl;

class BucketWrite : public WriteFixture {
 protected:
  // The bucket value stored under name in the root bucket, as this transaction sees it.
  static std::string storedValue(TxImpl& tx, const std::string& name) {
    auto kv = tx.root().Cursor().seek(B(name));
    EXPECT_TRUE(kv.key.sameBytes(B(name)));
    return kv.value.str();
  }

  // Root page id of a top-level bucket in the committed state (0: inline).
  vorp::pgid committedRoot(const std::string& name) {
    vorp::pgid root = ~vorp::pgid(0);
    EXPECT_FALSE(db->View([&](TxImpl& tx) {
      BucketImpl* b = tx.Bucket(B(name));
      if (b) root = b->header().root;
      return Error();
    }));
    return root;
  }

  void expectConsistent() {
    Snapshot s = snapshot(*db);
    ASSERT_FALSE(s.err) << s.err.message();
    EXPECT_TRUE(s.findings.empty()) << s.findings.front();
  }
};

TEST_F(BucketWrite, ChecksGiveTheirErrorsInOrderAndChangeNothing) {
  ASSERT_FALSE(db->Update([](TxImpl& tx) {
    auto [top, err] = tx.CreateBucket(B("top"));
    if (err) return err;
    if (Error e = top->CreateBucket(B("b")).second) return e;
    return top->Put(B("p"), B("v"));
  }));
  Content before = snapshot(*db).content;

  const std::string maxKey(vorp::MaxKeySize, 'k');
  const std::string longKey(vorp::MaxKeySize + 1, 'k');
  // Put must refuse the value by its length alone, before it reads a byte of it.
  static const uint8_t one = 0;
  const Bytes hugeValue(&one, vorp::MaxValueSize + 1);

  struct Case {
    const char* what;
    std::function<Error(BucketImpl&)> op;
    Error want;
  };
  const Case cases[] = {
      {"create, empty name", [](BucketImpl& b) { return b.CreateBucket(B("")).second; }, vorp::ErrBucketNameRequired},
      {"create, bucket exists", [](BucketImpl& b) { return b.CreateBucket(B("b")).second; }, vorp::ErrBucketExists},
      {"create, name of a pair", [](BucketImpl& b) { return b.CreateBucket(B("p")).second; }, vorp::ErrIncompatibleValue},
      {"put, empty key", [&](BucketImpl& b) { return b.Put(B(""), hugeValue); }, vorp::ErrKeyRequired},
      {"put, key too large", [&](BucketImpl& b) { return b.Put(B(longKey), hugeValue); }, vorp::ErrKeyTooLarge},
      {"put, value too large", [&](BucketImpl& b) { return b.Put(B("q"), hugeValue); }, vorp::ErrValueTooLarge},
      {"put, key of a bucket", [](BucketImpl& b) { return b.Put(B("b"), B("x")); }, vorp::ErrIncompatibleValue},
      {"delete, key of a bucket", [](BucketImpl& b) { return b.Delete(B("b")); }, vorp::ErrIncompatibleValue},
      {"delete, missing key", [](BucketImpl& b) { return b.Delete(B("zz")); }, Error()},
      {"delete, missing key before a bucket", [](BucketImpl& b) { return b.Delete(B("a")); }, Error()},
      {"delete bucket, missing", [](BucketImpl& b) { return b.DeleteBucket(B("zz")); }, vorp::ErrBucketNotFound},
      {"delete bucket, key of a pair", [](BucketImpl& b) { return b.DeleteBucket(B("p")); }, vorp::ErrIncompatibleValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Error got = db->Update([&](TxImpl& tx) { return c.op(*tx.Bucket(B("top"))); });
    EXPECT_TRUE(got == c.want) << "got: " << got.message();
  }
  EXPECT_EQ(firstDifference(before, snapshot(*db).content), "");

  // The longest key is accepted.
  ASSERT_FALSE(db->Update([&](TxImpl& tx) { return tx.Bucket(B("top"))->Put(B(maxKey), B("v")); }));
  ASSERT_FALSE(db->View([&](TxImpl& tx) {
    EXPECT_EQ(tx.Bucket(B("top"))->Get(B(maxKey)).str(), "v");
    return Error();
  }));
  expectConsistent();
}

TEST_F(BucketWrite, RenameMovesTheHeaderAndNothingInside) {
  // An inline bucket, one on pages of its own with a sub-bucket, and a pair, at the top
  // level and inside a bucket.
  ASSERT_FALSE(db->Update([](TxImpl& tx) -> Error {
    auto [top, err] = tx.CreateBucket(B("top"));
    if (err) return err;
    for (BucketImpl* parent : {&tx.root(), top}) {
      auto [small, e1] = parent->CreateBucket(B("small"));
      if (e1) return e1;
      if (Error e = small->Put(B("k"), B("v"))) return e;
      auto [paged, e2] = parent->CreateBucket(B("paged"));
      if (e2) return e2;
      for (int i = 0; i < 2000; ++i)
        if (Error e = paged->Put(B("key" + std::to_string(i)), B(std::string(50, 'v')))) return e;
      if (Error e = paged->CreateBucket(B("deep")).first->Put(B("d"), B("1"))) return e;
      if (parent != &tx.root())
        if (Error e = parent->Put(B("p"), B("v"))) return e;
    }
    return Error();
  }));
  const Content before = snapshot(*db).content;
  ASSERT_NE(committedRoot("paged"), 0u);

  // Refusals change nothing.
  struct Case {
    const char* what;
    std::string from, to;
    Error want;
  };
  const Case cases[] = {
      {"missing", "zz", "n", vorp::ErrBucketNotFound},
      {"a pair", "p", "n", vorp::ErrIncompatibleValue},
      {"empty name", "small", "", vorp::ErrBucketNameRequired},
      {"taken by a bucket", "small", "paged", vorp::ErrBucketExists},
      {"taken by a pair", "paged", "p", vorp::ErrIncompatibleValue},
      {"the same name", "small", "small", Error()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Error got = db->Update([&](TxImpl& tx) { return tx.Bucket(B("top"))->RenameBucket(B(c.from), B(c.to)); });
    EXPECT_TRUE(got == c.want) << "got: " << got.message();
  }
  EXPECT_EQ(firstDifference(before, snapshot(*db).content), "");

  // Renamed at both levels; a handle opened before the rename, and one opened after it by the
  // new name, both change the renamed bucket in the same transaction.
  const vorp::pgid mark = db->meta().pgid;
  ASSERT_FALSE(db->Update([](TxImpl& tx) -> Error {
    for (BucketImpl* parent : {&tx.root(), tx.Bucket(B("top"))}) {
      BucketImpl* paged = parent->Nested(B("paged"));
      if (Error e = parent->RenameBucket(B("paged"), B("a-paged"))) return e;
      if (Error e = parent->RenameBucket(B("small"), B("zz-small"))) return e;
      if (parent->Nested(B("paged"))) return Error::make("old name still there");
      if (Error e = paged->Put(B("added"), B("before"))) return e;
      if (Error e = parent->Nested(B("a-paged"))->Nested(B("deep"))->Put(B("added"), B("after")))
        return e;
    }
    return Error();
  }));
  Content want = before;
  for (Content* parent : {&want, &want.buckets["top"]}) {
    parent->buckets["a-paged"] = parent->buckets["paged"];
    parent->buckets["a-paged"].pairs["added"] = "before";
    parent->buckets["a-paged"].buckets["deep"].pairs["added"] = "after";
    parent->buckets.erase("paged");
    parent->buckets["zz-small"] = parent->buckets["small"];
    parent->buckets.erase("small");
  }
  EXPECT_EQ(firstDifference(want, snapshot(*db).content), "");
  expectConsistent();
  // Nothing inside was copied: the file grew by a few pages at most, not by the bucket's.
  EXPECT_LE(db->meta().pgid, mark + 8);

  // Renamed and deleted in one transaction; renamed back and forth.
  ASSERT_FALSE(db->Update([](TxImpl& tx) -> Error {
    if (Error e = tx.RenameBucket(B("a-paged"), B("gone"))) return e;
    if (Error e = tx.DeleteBucket(B("gone"))) return e;
    BucketImpl* top = tx.Bucket(B("top"));
    if (Error e = top->RenameBucket(B("a-paged"), B("x"))) return e;
    return top->RenameBucket(B("x"), B("a-paged"));
  }));
  want.buckets.erase("a-paged");
  reopen();
  EXPECT_EQ(firstDifference(want, snapshot(*db).content), "");
  expectConsistent();
}

TEST_F(BucketWrite, ReadOnlyAndEndedTransactionsChangeNothing) {
  ASSERT_FALSE(db->Update([](TxImpl& tx) { return tx.CreateBucket(B("top")).second; }));

  const std::function<Error(BucketImpl&)> ops[] = {
      [](BucketImpl& b) { return b.CreateBucket(B("n")).second; },
      [](BucketImpl& b) { return b.DeleteBucket(B("n")); },
      [](BucketImpl& b) { return b.Put(B("k"), B("v")); },
      [](BucketImpl& b) { return b.Delete(B("k")); },
      [](BucketImpl& b) { return b.RenameBucket(B("n"), B("m")); },
  };
  for (size_t i = 0; i < std::size(ops); i++) {
    SCOPED_TRACE(i);
    auto [reader, err] = db->Begin(false);
    ASSERT_FALSE(err);
    BucketImpl* rb = reader->Bucket(B("top"));
    EXPECT_TRUE(ops[i](*rb) == vorp::ErrTxNotWritable);
    ASSERT_FALSE(reader->Rollback());
    EXPECT_TRUE(ops[i](*rb) == vorp::ErrTxClosed);

    auto [writer, werr] = db->Begin(true);
    ASSERT_FALSE(werr);
    BucketImpl* wb = writer->Bucket(B("top"));
    ASSERT_FALSE(writer->Rollback());
    EXPECT_TRUE(ops[i](*wb) == vorp::ErrTxClosed);
  }
}

TEST_F(BucketWrite, NewBucketIsAnEmptyInlineValue) {
  std::string want(32, '\0');
  want[24] = 0x02;
  ASSERT_FALSE(db->Update([&](TxImpl& tx) {
    auto [b, err] = tx.CreateBucket(B("x"));
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(storedValue(tx, "x"), want);
    // The new child is opened from the stored value and cached.
    EXPECT_EQ(tx.Bucket(B("x")), b);
    return err;
  }));
  ASSERT_FALSE(db->View([&](TxImpl& tx) {
    EXPECT_EQ(storedValue(tx, "x"), want);
    return Error();
  }));
}

TEST_F(BucketWrite, PutReplacesAndKeepsItsOwnCopy) {
  std::string key = "k", value = "first";
  ASSERT_FALSE(db->Update([&](TxImpl& tx) {
    BucketImpl* b = tx.CreateBucket(B("x")).first;
    EXPECT_FALSE(b->Put(B(key), B(value)));
    value.assign("FIRST");  // the caller's bytes change right after Put
    key.assign("K");
    EXPECT_EQ(b->Get(B("k")).str(), "first");
    EXPECT_FALSE(b->Put(B("k"), B("second")));
    EXPECT_EQ(b->Get(B("k")).str(), "second");
    return b->Put(B("empty"), B(""));
  }));
  Content want;
  want.buckets["x"].pairs = {{"empty", ""}, {"k", "second"}};
  EXPECT_EQ(firstDifference(want, snapshot(*db).content), "");
  ASSERT_FALSE(db->View([&](TxImpl& tx) {
    Bytes v = tx.Bucket(B("x"))->Get(B("empty"));
    EXPECT_TRUE(v.present());
    EXPECT_EQ(v.size(), 0u);
    return Error();
  }));
}

TEST_F(BucketWrite, InlineUpToAQuarterPageThenOwnPagesAndBack) {
  // 16 pairs of 16 + 4 + 40 bytes and one of 16 + 4 + 28: an embedded page of exactly
  // 16 + 960 + 48 = 1024 bytes.
  ASSERT_FALSE(db->Update([](TxImpl& tx) {
    BucketImpl* b = tx.CreateBucket(B("inl")).first;
    char key[5];
    for (int i = 0; i < 16; i++) {
      std::snprintf(key, sizeof key, "k%03d", i);
      if (Error e = b->Put(B(key), B(std::string(40, 'v')))) return e;
    }
    return b->Put(B("last"), B(std::string(28, 'v')));
  }));
  EXPECT_EQ(committedRoot("inl"), 0u);
  expectConsistent();

  ASSERT_FALSE(db->Update([](TxImpl& tx) { return tx.Bucket(B("inl"))->Put(B("one"), B("more")); }));
  vorp::pgid own = committedRoot("inl");
  EXPECT_NE(own, 0u);
  expectConsistent();

  ASSERT_FALSE(db->Update([](TxImpl& tx) { return tx.Bucket(B("inl"))->Delete(B("one")); }));
  EXPECT_EQ(committedRoot("inl"), 0u);
  expectConsistent();  // the page it had is free again, not lost
  EXPECT_EQ(snapshot(*db).content.buckets.at("inl").pairs.size(), 17u);
}

TEST_F(BucketWrite, BucketHoldingABucketIsNeverInline) {
  ASSERT_FALSE(db->Update([](TxImpl& tx) {
    BucketImpl* outer = tx.CreateBucket(B("outer")).first;
    return outer->CreateBucket(B("inner")).second;
  }));
  EXPECT_NE(committedRoot("outer"), 0u);
  ASSERT_FALSE(db->View([](TxImpl& tx) {
    EXPECT_EQ(tx.Bucket(B("outer"))->Nested(B("inner"))->header().root, 0u);
    return Error();
  }));
  expectConsistent();
}

TEST_F(BucketWrite, DeleteBucketRemovesNestedBucketsAndFreesAllTheirPages) {
  ASSERT_FALSE(db->Update([](TxImpl& tx) {
    BucketImpl* a = tx.CreateBucket(B("a")).first;
    BucketImpl* b = a->CreateBucket(B("b")).first;
    BucketImpl* c = b->CreateBucket(B("c")).first;
    for (int i = 0; i < 200; i++) {
      std::string k = "key" + std::to_string(i);
      for (BucketImpl* x : {a, b, c}) {
        if (Error e = x->Put(B(k), B(std::string(50, 'v')))) return e;
      }
    }
    return tx.CreateBucket(B("keep")).second;
  }));
  expectConsistent();

  ASSERT_FALSE(db->Update([](TxImpl& tx) { return tx.DeleteBucket(B("a")); }));
  Content want;
  want.buckets["keep"];
  EXPECT_EQ(firstDifference(want, snapshot(*db).content), "");
  expectConsistent();
  // Only the meta pages, the root leaf and the free list's own page are still in use.
  ASSERT_FALSE(db->View([&](TxImpl& tx) {
    vorp::Page fl = tx.page(tx.meta().freelist);
    EXPECT_EQ(db->freelist().count(), tx.meta().pgid - 3 - (fl.overflow() + 1));
    return Error();
  }));
}

// Many pairs in one transaction: the map is replaced several times while the commit
// allocates, the new pages go out in several gathered writes, and every key and value
// must come through intact.
class BucketWriteBulk : public BucketWrite, public ::testing::WithParamInterface<bool> {};

TEST_P(BucketWriteBulk, ManyPairsInOneTransactionSurviveTheRemaps) {
  db->StrictMode = true;  // the commit checks its own result
  std::vector<int> order(3000);
  for (int i = 0; i < int(order.size()); i++) order[i] = i;
  if (GetParam()) std::shuffle(order.begin(), order.end(), std::mt19937(7));

  Content want;
  ASSERT_FALSE(db->Update([&](TxImpl& tx) {
    BucketImpl* b = tx.CreateBucket(B("bulk")).first;
    BucketImpl* n = b->CreateBucket(B("nested")).first;
    for (int i : order) {
      std::string k = "key" + std::to_string(100000 + i);
      std::string v = std::string(1500, char('a' + i % 26)) + std::to_string(i);
      want.buckets["bulk"].pairs[k] = v;
      if (Error e = b->Put(B(k), B(v))) return e;
      if (i % 10 == 0) {
        want.buckets["bulk"].buckets["nested"].pairs[k] = v;
        if (Error e = n->Put(B(k), B(v))) return e;
      }
    }
    return Error();
  }));
  EXPECT_GE(db->mapSize(), 8 << 20);  // more than 4 MiB of new pages
  expectConsistent();
  reopen();
  EXPECT_EQ(firstDifference(want, snapshot(*db).content), "");
}

INSTANTIATE_TEST_SUITE_P(Order, BucketWriteBulk, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "shuffled" : "ascending"; });

}  // namespace
}  // namespace vorp_test
