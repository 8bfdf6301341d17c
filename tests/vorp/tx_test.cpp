/*
 * Exercises the life of a transaction from begin to rollback or commit, and how readers and the
 * single writer share one database. Each test gets a fresh file through the fixture and works on
 * the engine's own classes, so it can look at the reader list, the writer slot and the freelist
 * directly. Commits go through put or Update, and reads go through View or a handle from Begin.
 * The later tests depend on txids: each commit takes the next one, and the oldest open reader
 * decides which freed pages a new writer may reuse.
 */
#include "tx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/vorp/must_stop.h"
#include "tests/vorp/read_fixture.h"
#include "db.h"
#include "vorp/fatal.h"
#include "internals.h"

namespace vorp_test {
namespace {

using namespace std::chrono_literals;
using vorp::Error;
using vorp::TxImpl;

class TxTest : public ::testing::Test {
 protected:
  // A map large enough that no commit here remaps: a reader kept open across a commit
  // would otherwise wait for itself.
  void SetUp() override {
    vorp::Options big;
    // 1 << 20 is 1 MiB, or 256 pages of 4096 bytes.
    big.InitialMmapSize = 1 << 20;
    o = openWith(f.path, 4096, big);
    ASSERT_FALSE(o.err) << o.err.message();
  }
  vorp::DBImpl& db() { return *o.db; }
  // One call is one commit and so raises the txid by one, which the txids checked further down
  // rely on. The bucket is created on first use, and a failed creation is returned through Update.
  Error put(const std::string& bucket, const std::string& key, const std::string& value) {
    return db().Update([&](TxImpl& tx) -> Error {
      vorp::BucketImpl* b = tx.Bucket(B(bucket));
      if (!b) {
        auto [created, err] = tx.CreateBucket(B(bucket));
        if (err) return err;
        b = created;
      }
      return b->Put(B(key), B(value));
    });
  }
  TempFile f;
  // Declared after f, so it is destroyed first: the database goes away before its file is removed.
  Opened o;
};

TEST_F(TxTest, NewDatabaseHasFourPagesAndNoBuckets) {
  auto [tx, err] = db().Begin(false);
  ASSERT_FALSE(err);
  EXPECT_FALSE(tx->Writable());
  // Two metas, a freelist page and one leaf make 16384 bytes. The 1 MiB map asked for in SetUp
  // does not count towards the size.
  EXPECT_EQ(tx->Size(), 4 * 4096);
  int calls = 0;
  EXPECT_FALSE(tx->ForEach([&](vorp::Bytes, vorp::BucketImpl*) {
    ++calls;
    return Error();
  }));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(tx->Bucket(B("x")), nullptr);
}

TEST_F(TxTest, RollbackEndsOnceAndReleasesTheHandle) {
  for (bool writable : {false, true}) {
    auto [tx, err] = db().Begin(writable);
    ASSERT_FALSE(err);
    EXPECT_FALSE(tx->Rollback());
    EXPECT_EQ(tx->Rollback(), vorp::ErrTxClosed);
    EXPECT_EQ(tx->db(), nullptr);
  }
  EXPECT_TRUE(db().readers().empty());
  EXPECT_EQ(db().writer(), nullptr);
  EXPECT_TRUE(db().idle());
}

TEST_F(TxTest, WriterCarriesTheNextTxidReaderTheCommittedOne) {
  o.db.reset();
  // Of the two metas the one with the higher txid is current, so the reader gets 7 and the writer
  // 7 + 1 = 8.
  FileBuilder::standard(4096, 4).meta(6, 3, 2, 4).meta(7, 3, 2, 4).writeTo(f.path);
  o = openWith(f.path, 4096);
  ASSERT_FALSE(o.err);
  auto [r, e1] = db().Begin(false);
  auto [w, e2] = db().Begin(true);
  ASSERT_FALSE(e1);
  ASSERT_FALSE(e2);
  EXPECT_EQ(r->meta().txid, 7u);
  EXPECT_EQ(w->meta().txid, 8u);
  EXPECT_EQ(db().writer(), w.get());
  EXPECT_EQ(db().readers(), std::vector<TxImpl*>{r.get()});
}

TEST_F(TxTest, ReadOnlyHandleRefusesWritersAndSharesTheLock) {
  o.db.reset();
  ASSERT_FALSE(openWith(f.path, 4096).err);  // creates the file
  vorp::Options ro;
  ro.ReadOnly = true;
  // Both handles stay open together, so the second open succeeds only if read-only handles share
  // the file lock.
  Opened a = openWith(f.path, 4096, ro), b = openWith(f.path, 4096, ro);
  ASSERT_FALSE(a.err) << a.err.message();
  ASSERT_FALSE(b.err) << b.err.message();
  EXPECT_EQ(a.db->Begin(true).second, vorp::ErrDatabaseReadOnly);
  EXPECT_FALSE(a.db->Begin(false).second);
}

TEST_F(TxTest, ViewReturnsTheFunctionsErrorAndEndsTheTransaction) {
  Error mine = Error::make("mine");
  TxImpl* seen = nullptr;
  EXPECT_EQ(db().View([&](TxImpl& tx) {
    seen = &tx;
    EXPECT_TRUE(tx.managed());
    return mine;
  }),
            mine);
  // Only the pointer is compared, since the transaction has already ended here.
  EXPECT_NE(seen, nullptr);
  EXPECT_TRUE(db().readers().empty());
  EXPECT_FALSE(db().View([](TxImpl&) { return Error(); }));
  EXPECT_TRUE(db().readers().empty());
}

TEST_F(TxTest, RollbackInsideViewStops) {
  // The stop ends the process, so it runs in a child and the parent's database is untouched.
  EXPECT_EXIT(mustStop(db().View([](TxImpl& tx) { return tx.Rollback(); })),
              ::testing::ExitedWithCode(vorp::kFatalExitStatus),
              "^assertion failed: managed tx rollback not allowed\n$");
}

struct Stopped {};
void throwingCleanup() { throw Stopped{}; }

// A clean-up hook that throws (as a fuzz harness does) unwinds through the transaction,
// which must release its locks on the way.
TEST_F(TxTest, FatalStopThatUnwindsReleasesTheLocks) {
  for (bool writable : {false, true}) {
    vorp::setFatalCleanup(throwingCleanup);
    auto run = [&] {
      // The reader unwinds through View, the writer through a handle that is a local of the
      // lambda.
      if (!writable) return db().View([](TxImpl&) -> Error { vorp::fatal("stop"); });
      auto [tx, err] = db().Begin(true);
      vorp::fatal("stop");
    };
    EXPECT_THROW(mustStop(run()), Stopped);
    vorp::setFatalCleanup(nullptr);
    EXPECT_TRUE(db().readers().empty());
    EXPECT_EQ(db().writer(), nullptr);
    EXPECT_TRUE(db().idle());
  }
}

TEST_F(TxTest, SecondWriterWaitsReadersDoNot) {
  auto [w, err] = db().Begin(true);
  ASSERT_FALSE(err);
  auto [r, rerr] = db().Begin(false);  // beside the writer
  ASSERT_FALSE(rerr);
  std::atomic<bool> begun{false};
  std::thread second([&] {
    auto [w2, e] = db().Begin(true);
    EXPECT_FALSE(e);
    begun = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(begun);
  // Must come before the join, as the second thread cannot finish while this writer is open.
  EXPECT_FALSE(w->Rollback());
  second.join();
  EXPECT_TRUE(begun);
}

TEST_F(TxTest, ReaderKeepsItsSnapshotAcrossCommits) {
  ASSERT_FALSE(put("b", "k", "old"));
  auto [r, err] = db().Begin(false);
  ASSERT_FALSE(err);
  const int64_t size = r->Size();
  ASSERT_FALSE(put("b", "k", "new"));
  // Key and value take 6000 bytes together, more than one page.
  ASSERT_FALSE(put("c", std::string(3000, 'x'), std::string(3000, 'y')));
  EXPECT_EQ(r->Bucket(B("b"))->Get(B("k")).str(), "old");
  EXPECT_EQ(r->Bucket(B("c")), nullptr);
  EXPECT_EQ(r->Size(), size);
  ASSERT_FALSE(r->Rollback());
  EXPECT_FALSE(db().View([](TxImpl& tx) {
    EXPECT_EQ(tx.Bucket(B("b"))->Get(B("k")).str(), "new");
    return Error();
  }));
}

TEST_F(TxTest, WriterBeginReleasesOnlyWhatNoOpenReaderCanSee) {
  ASSERT_FALSE(put("b", "1", "x"));  // txid 2
  vorp::Freelist& fl = db().freelist();
  {
    // Open across commit 3: the pages commit 2 freed stay pending.
    auto [r2, err] = db().Begin(false);
    ASSERT_EQ(r2->meta().txid, 2u);
    ASSERT_FALSE(put("b", "2", "x"));  // txid 3
    ASSERT_FALSE(r2->Rollback());
  }
  ASSERT_EQ(fl.pending().count(2), 1u);
  ASSERT_EQ(fl.pending().count(3), 1u);
  // Copies, because the pending entries disappear once a writer releases them.
  const vorp::pgids byTwo = fl.pending().at(2), byThree = fl.pending().at(3);
  auto isFree = [&](vorp::pgid id) {
    // The binary search needs the free ids in ascending order.
    return std::binary_search(fl.ids().begin(), fl.ids().end(), id);
  };

  auto [r, err] = db().Begin(false);
  ASSERT_EQ(r->meta().txid, 3u);
  {
    auto [w, werr] = db().Begin(true);
    ASSERT_FALSE(werr);
    // Begin itself does the release: with the oldest reader at 3, the pages freed by 2 become free
    // and those freed by 3 stay pending.
    EXPECT_EQ(fl.pending().count(2), 0u);
    for (vorp::pgid id : byTwo) EXPECT_TRUE(isFree(id)) << id;
    ASSERT_EQ(fl.pending().count(3), 1u);
    EXPECT_EQ(fl.pending().at(3), byThree);
    // A rollback restores the list from the file, without the ids still pending.
    ASSERT_FALSE(w->Rollback());
    for (vorp::pgid id : byThree) EXPECT_FALSE(isFree(id)) << id;
  }
  ASSERT_FALSE(r->Rollback());
  auto [w, werr] = db().Begin(true);
  ASSERT_FALSE(werr);
  EXPECT_TRUE(fl.pending().empty());
  for (vorp::pgid id : byThree) EXPECT_TRUE(isFree(id)) << id;
}

}  // namespace
}  // namespace vorp_test
