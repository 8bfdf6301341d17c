// Commit: the bytes it writes, the order of writes and flushes, its errors, the settings
// that skip flushes, and what a failure at each step leaves behind.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/vorp/must_stop.h"
#include "tests/vorp/write_fixture.h"
#include "internals.h"

namespace vorp_test {
namespace {

using vorp::Error;
using vorp::TxImpl;
using Op = FaultSys::Op;

class Commit : public WriteFixture {
 protected:
  static vorp::Meta metaOf(const std::string& image, vorp::pgid page) {
    return vorp::Meta::decode(reinterpret_cast<const uint8_t*>(image.data()) + page * ps + 16);
  }
  static Error createBucket(TxImpl& tx, const std::string& name) { return tx.CreateBucket(B(name)).second; }
  Error put(const std::string& k, const std::string& v) {
    return db->Update([&](TxImpl& tx) { return tx.Bucket(B("b"))->Put(B(k), B(v)); });
  }
};

// A page image: a header and fields set at byte offsets.
struct PageImage {
  std::string bytes = std::string(4096, '\0');
  PageImage(uint64_t id, uint16_t flags, uint16_t count) {
    u64(0, id);
    u16(8, flags);
    u16(10, count);
  }
  void u16(size_t off, uint16_t v) { std::memcpy(&bytes[off], &v, 2); }
  void u32(size_t off, uint32_t v) { std::memcpy(&bytes[off], &v, 4); }
  void u64(size_t off, uint64_t v) { std::memcpy(&bytes[off], &v, 8); }
  void put(size_t off, const std::string& s) { bytes.replace(off, s.size(), s); }
};

TEST_F(Commit, WorkedExampleHoldsByteForByte) {
  const std::string before = file();
  sys.clearLog();
  ASSERT_FALSE(db->Update([](TxImpl& tx) { return createBucket(tx, "x"); }));
  const std::string after = file();

  ASSERT_EQ(after.size(), 32768u);
  EXPECT_EQ(after.substr(ps, 3 * ps), before.substr(ps, 3 * ps));  // pages 1 to 3 untouched

  PageImage meta(0, 0x04, 0);
  meta.u32(16, 0xED0CDAED);
  meta.u32(20, 2);
  meta.u32(24, 4096);
  meta.u64(32, 4);  // root
  meta.u64(48, 5);  // freelist
  meta.u64(56, 6);  // pgid
  meta.u64(64, 2);  // txid
  meta.u64(72, vorp::fnv1a64(reinterpret_cast<const uint8_t*>(meta.bytes.data()) + 16, 56));
  EXPECT_EQ(pageOf(after, 0), meta.bytes);

  PageImage root(4, 0x02, 1);
  root.u32(16, 0x01);  // bucket element
  root.u32(20, 16);    // pos
  root.u32(24, 1);     // ksize
  root.u32(28, 32);    // vsize
  root.put(32, "x");
  root.u16(33 + 16 + 8, 0x02);  // the empty embedded leaf
  EXPECT_EQ(pageOf(after, 4), root.bytes);

  PageImage freelist(5, 0x10, 2);
  freelist.u64(16, 2);
  freelist.u64(24, 3);
  EXPECT_EQ(pageOf(after, 5), freelist.bytes);
  EXPECT_EQ(after.substr(6 * ps), std::string(32768 - 6 * ps, '\0'));

  // Length first, then pages 4 and 5 in one vectored write (one buffer each), one flush,
  // the meta page's header and record (the rest of the page is zero already), one flush.
  std::vector<std::tuple<Op, int64_t, size_t, int>> calls;
  for (const FaultSys::Call& c : sys.calls()) calls.emplace_back(c.op, c.off, c.len, c.vectors);
  std::vector<std::tuple<Op, int64_t, size_t, int>> want = {
      {Op::ftruncate, 32768, 0, 0}, {Op::fsync, 0, 0, 0},     {Op::pwritev, 4 * ps, 2 * ps, 2},
      {Op::fdatasync, 0, 0, 0},     {Op::pwrite, 0, 80, 0}, {Op::fdatasync, 0, 0, 0}};
  EXPECT_EQ(calls, want);

  Snapshot s = snapshot(*db);
  EXPECT_TRUE(s.findings.empty()) << s.findings.front();
}

TEST_F(Commit, SuccessiveCommitsAlternateMetaPagesAndAnEmptyOneStillCommits) {
  ASSERT_FALSE(db->Update([](TxImpl& tx) { return createBucket(tx, "b"); }));
  ASSERT_FALSE(db->Update([](TxImpl&) { return Error(); }));
  const std::string image = file();
  vorp::Meta m0 = metaOf(image, 0), m1 = metaOf(image, 1);
  EXPECT_EQ(m0.txid, 2u);
  EXPECT_EQ(m1.txid, 3u);
  EXPECT_EQ(m1.root.root, m0.root.root);  // nothing changed but the free list
  EXPECT_NE(m1.freelist, m0.freelist);
  EXPECT_FALSE(m1.validate());
  ASSERT_FALSE(db->View([&](TxImpl& tx) {
    EXPECT_EQ(db->freelist().ids().size() + db->freelist().pendingCount(), db->freelist().count());
    // The old free-list page is free or pending now.
    EXPECT_TRUE(db->freelist().cache().count(m0.freelist));
    EXPECT_EQ(tx.meta().txid, 3u);
    return Error();
  }));
  EXPECT_TRUE(snapshot(*db).findings.empty());
}

TEST_F(Commit, AMetaPageWithBytesAfterItsRecordIsWrittenWhole) {
  // Stray bytes after the record of page 0, which the next commit (txid 2) rewrites, and
  // after that of page 1, which the one after rewrites: each commit writes its page whole
  // and leaves it as a new file has it, the record followed by zeros.
  for (vorp::pgid page : {0, 1}) {
    const std::string stray = "stray";
    ASSERT_EQ(::pwrite(db->fd(), stray.data(), stray.size(), off_t(page * ps + ps - 7)), ssize_t(stray.size()));
    sys.clearLog();
    ASSERT_FALSE(db->Update([&](TxImpl& tx) { return createBucket(tx, "b" + std::to_string(page)); }));
    const std::string image = file();
    EXPECT_EQ(pageOf(image, page).substr(80), std::string(ps - 80, '\0')) << "page " << page;
    EXPECT_EQ(metaOf(image, page).txid, 2 + page);
    std::vector<std::pair<int64_t, size_t>> metaWrites;
    for (const FaultSys::Call& c : sys.calls())
      if (c.isWrite() && c.off < int64_t(2 * ps)) metaWrites.emplace_back(c.off, c.len);
    EXPECT_EQ(metaWrites, (std::vector<std::pair<int64_t, size_t>>{{int64_t(page * ps), ps}})) << "page " << page;
  }
  reopen();
  EXPECT_EQ(db->meta().txid, 3u);
}

TEST_F(Commit, CommitRefusesReadOnlyAndEndedTransactions) {
  auto [reader, err] = db->Begin(false);
  ASSERT_FALSE(err);
  EXPECT_TRUE(reader->Commit() == vorp::ErrTxNotWritable);
  EXPECT_FALSE(reader->Rollback());  // still open until then

  auto [writer, werr] = db->Begin(true);
  ASSERT_FALSE(werr);
  ASSERT_FALSE(writer->Rollback());
  EXPECT_TRUE(writer->Commit() == vorp::ErrTxClosed);
}

TEST_F(Commit, CommitInsideUpdateStops) {
  EXPECT_EXIT(mustStop(db->Update([](TxImpl& tx) { return tx.Commit(); })),
              ::testing::ExitedWithCode(vorp::kFatalExitStatus),
              "assertion failed: managed tx commit not allowed");
}

TEST_F(Commit, FailedOrThrowingUpdateLeavesTheFileAsItWas) {
  ASSERT_FALSE(db->Update([](TxImpl& tx) { return createBucket(tx, "b"); }));
  const std::string before = file();
  const Error mine = Error::make("mine");
  EXPECT_TRUE(db->Update([&](TxImpl& tx) {
    EXPECT_FALSE(createBucket(tx, "c"));
    return mine;
  }) == mine);
  EXPECT_THROW(mustStop(db->Update([](TxImpl& tx) -> Error {
    EXPECT_FALSE(createBucket(tx, "d"));
    throw std::runtime_error("out");
  })),
               std::runtime_error);
  EXPECT_EQ(file(), before);
  // The writer lock was released both times.
  ASSERT_FALSE(db->Update([](TxImpl& tx) { return createBucket(tx, "e"); }));
  Content want;
  want.buckets["b"];
  want.buckets["e"];
  EXPECT_EQ(firstDifference(want, snapshot(*db).content), "");
}

TEST_F(Commit, NoSyncAndNoGrowSyncSkipTheirCallsButWriteTheSameBytes) {
  auto run = [&](bool noSync, bool noGrowSync) {
    reopen();
    db->NoSync = noSync;
    db->NoGrowSync = noGrowSync;
    sys.clearLog();
    EXPECT_FALSE(db->Update([](TxImpl& tx) { return createBucket(tx, "x"); }));
    std::vector<Op> ops;
    for (const FaultSys::Call& c : sys.calls()) ops.push_back(c.op);
    std::string image = file();
    db.reset();
    ::unlink(path.c_str());
    return std::make_pair(ops, image.substr(0, 6 * ps));
  };
  auto [all, bytes] = run(false, false);
  EXPECT_EQ(all, (std::vector<Op>{Op::ftruncate, Op::fsync, Op::pwritev, Op::fdatasync, Op::pwrite, Op::fdatasync}));
  auto [noSync, noSyncBytes] = run(true, false);
  EXPECT_EQ(noSync, (std::vector<Op>{Op::ftruncate, Op::fsync, Op::pwritev, Op::pwrite}));
  EXPECT_EQ(noSyncBytes, bytes);
  auto [noGrow, noGrowBytes] = run(false, true);
  EXPECT_EQ(noGrow, (std::vector<Op>{Op::pwritev, Op::fdatasync, Op::pwrite, Op::fdatasync}));
  EXPECT_EQ(noGrowBytes, bytes);
}

// A commit that grows nothing makes four counted calls: the data write, its flush, the
// meta write, its flush. A failure at each leaves the handle as the table says.
TEST_F(Commit, WritersGoOnAfterAFailureBeforeTheMetaPageAndAreRefusedAfterOne) {
  struct Case {
    int at;
    bool refused;     // later write transactions refused until reopened
    bool newVisible;  // the failed commit's state is what a reader sees
  };
  const Case cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    ::unlink(path.c_str());
    reopen();
    ASSERT_FALSE(db->Update([](TxImpl& tx) { return createBucket(tx, "b"); }));
    ASSERT_FALSE(put("k", "old"));

    sys.inject(FaultSys::Fault::fail, c.at);
    Error err = put("k", "new");
    sys.disarm();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), "Input/output error");
    EXPECT_EQ(sys.calls().size(), size_t(c.at + 1));

    std::string seen;
    ASSERT_FALSE(db->View([&](TxImpl& tx) {
      seen = tx.Bucket(B("b"))->Get(B("k")).str();
      return Error();
    }));
    EXPECT_EQ(seen, c.newVisible ? "new" : "old");

    Error again = put("k2", "v");
    if (c.refused) {
      ASSERT_TRUE(again);
      EXPECT_NE(again.message().find("reopened"), std::string::npos) << again.message();
      EXPECT_TRUE(db->Begin(true).second == again);
      reopen();
      ASSERT_FALSE(put("k2", "v"));
    } else {
      ASSERT_FALSE(again) << again.message();
    }
    Snapshot s = snapshot(*db);
    EXPECT_TRUE(s.findings.empty()) << s.findings.front();
    EXPECT_EQ(s.content.buckets["b"].pairs["k"], c.newVisible ? "new" : "old");
    EXPECT_EQ(s.content.buckets["b"].pairs["k2"], "v");
  }
}

TEST_F(Commit, GrowthFailureRollsBack) {
  sys.inject(FaultSys::Fault::fail, 0);  // the length change
  Error err = db->Update([](TxImpl& tx) { return createBucket(tx, "x"); });
  sys.disarm();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "file resize error: Input/output error");
  ASSERT_FALSE(db->Update([](TxImpl& tx) { return createBucket(tx, "y"); }));
  Snapshot s = snapshot(*db);
  EXPECT_TRUE(s.findings.empty()) << s.findings.front();
  EXPECT_EQ(s.content.buckets.size(), 1u);
}

// A large commit writes pages past the file's end while it spills, then grows the file: a
// full disk at any step before the meta page leaves the file as long as it was (only its
// free pages written), and writers go on. After a failed meta write the new state may be
// current, and nothing is cut.
TEST_F(Commit, AFailureBeforeTheMetaPageGivesBackWhatTheCommitGrewTheFileBy) {
  const struct {
    const char* step;
    std::function<bool(const FaultSys::Call&)> when;
    FaultSys::Fault fault;
    bool cut;
  } cases[] = {
      {"a write past 1 MiB",
       [](const FaultSys::Call& c) { return c.isWrite() && c.off >= 1 << 20; },
       FaultSys::Fault::failPartWay, true},
      {"the length change", [](const FaultSys::Call& c) { return c.op == Op::ftruncate; },
       FaultSys::Fault::fail, true},
      {"the flush of the length", [](const FaultSys::Call& c) { return c.op == Op::fsync; },
       FaultSys::Fault::fail, true},
      {"the data flush", [](const FaultSys::Call& c) { return c.op == Op::fdatasync; },
       FaultSys::Fault::fail, true},
      {"the meta write",
       [](const FaultSys::Call& c) { return c.op == Op::pwrite && c.off < 2 * int64_t(ps); },
       FaultSys::Fault::fail, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    ::unlink(path.c_str());
    reopen();
    ASSERT_FALSE(db->Update([](TxImpl& tx) { return createBucket(tx, "b"); }));
    const std::string before = file();
    ASSERT_EQ(before.size(), 32768u);

    sys.injectWhen(c.fault, c.when, ENOSPC);
    Error err = db->Update([](TxImpl& tx) {
      for (int i = 0; i < 300; i++)
        if (Error e =
                tx.Bucket(B("b"))->Put(B("bulk" + std::to_string(i)), B(std::string(10000, 'x'))))
          return e;
      return Error();
    });
    sys.disarm();
    ASSERT_TRUE(err);
    EXPECT_NE(err.message().find("No space left on device"), std::string::npos) << err.message();
    const std::string after = file();
    if (!c.cut) {
      EXPECT_GT(after.size(), before.size());
      continue;
    }
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after.substr(0, 2 * ps) == before.substr(0, 2 * ps));  // the metas

    ASSERT_FALSE(put("after", "x"));  // grows the file again from where it stands
    reopen();
    Snapshot s = snapshot(*db);
    EXPECT_TRUE(s.findings.empty()) << s.findings.front();
    EXPECT_EQ(s.content.buckets["b"].pairs, (std::map<std::string, std::string>{{"after", "x"}}));
  }
}

// Refuses every new map once armed, as a system out of address space would.
class NoNewMaps : public FaultSys {
 public:
  explicit NoNewMaps(int pageSize) : FaultSys(pageSize) {}
  void* mmap(size_t len, int prot, int flags, int fd) override {
    if (armed) {
      errno = ENOMEM;
      return MAP_FAILED;
    }
    return FaultSys::mmap(len, prot, flags, fd);
  }
  bool armed = false;
};

TEST_F(Commit, AllocationFailureDuringTheSpillRestoresTheFreeList) {
  db.reset();
  NoNewMaps maps(ps);
  auto [d, openErr] = openDb(path, &maps);
  ASSERT_FALSE(openErr);
  db = vorp::engineSide(std::move(d));
  ASSERT_FALSE(db->Update([](TxImpl& tx) { return createBucket(tx, "b"); }));
  ASSERT_FALSE(put("k", "v"));
  ASSERT_FALSE(put("k", "w"));  // pages pending and free: both must survive the failure
  // Free and pending ids together: the failing writer's begin frees the pending ones.
  auto listed = [&] {
    vorp::pgids all(db->freelist().count());
    db->freelist().copyAll(all);
    return all;
  };
  const vorp::pgids before = listed();
  ASSERT_FALSE(before.empty());

  maps.armed = true;
  Error err = db->Update([](TxImpl& tx) {
    for (int i = 0; i < 500; i++) {
      if (Error e = tx.Bucket(B("b"))->Put(B("bulk" + std::to_string(i)), B(std::string(100, 'x')))) return e;
    }
    return Error();
  });
  maps.armed = false;
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "mmap allocate error: Cannot allocate memory");
  EXPECT_EQ(listed(), before);

  ASSERT_FALSE(put("after", "x"));
  Snapshot s = snapshot(*db);
  EXPECT_TRUE(s.findings.empty()) << s.findings.front();
  EXPECT_EQ(s.content.buckets["b"].pairs, (std::map<std::string, std::string>{{"after", "x"}, {"k", "w"}}));
  db.reset();
}

TEST_F(Commit, FreeListPageNamingAnotherPageStops) {
  db.reset();
  std::string image = file();
  const uint64_t bad = ~uint64_t(0);
  std::memcpy(&image[2 * ps], &bad, 8);  // the new file's list on page 2 claims the last id
  writeFile(path, image);
  open();
  EXPECT_EXIT(mustStop(db->Update([](TxImpl& tx) { return createBucket(tx, "x"); })),
              ::testing::ExitedWithCode(vorp::kFatalExitStatus), "page 2: header names page 18446744073709551615");
}

TEST_F(Commit, StrictModeStopsOnAFinding) {
  ASSERT_FALSE(db->Update([](TxImpl& tx) {
    auto [a, err] = tx.CreateBucket(B("a"));
    for (int i = 0; i < 40 && !err; i++) err = a->Put(B("key" + std::to_string(i)), B(std::string(100, 'v')));
    if (err) return err;
    return createBucket(tx, "b");
  }));
  db->StrictMode = true;
  EXPECT_EXIT(mustStop(db->Update([](TxImpl& tx) {
    // A page the new state still uses, listed as pending behind the engine's back (so
    // that nothing allocates it).
    vorp::pgid used = tx.Bucket(B("a"))->header().root;
    auto pending = tx.db()->freelist().pending();
    pending[1].push_back(used);
    tx.db()->freelist().assign(tx.db()->freelist().ids(), std::move(pending));
    return tx.Bucket(B("b"))->Put(B("k"), B("v"));
  })),
              ::testing::ExitedWithCode(vorp::kFatalExitStatus), "check fail: page [0-9]+: reachable freed");
}

}  // namespace
}  // namespace vorp_test
