// Crash safety of commit. For each scenario (a committed history, then one more change),
// every write and sync call of the final commit in turn fails, comes up short, fails after
// writing part of its bytes, or is the moment the power goes out (for a vectored write:
// between its buffers). Whatever happens, the file then opens in exactly the old or
// the new committed state, checks clean and takes further commits; a commit that
// reported success is never lost.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

#include "tests/vorp/db_content.h"
#include "tests/vorp/fault_sys.h"

namespace vorp_test {
namespace {

using vorp::Bytes;
using vorp::Error;
using Fault = FaultSys::Fault;

constexpr int kPageSize = 4096;

using Changes = std::vector<Change>;

Changes puts(const Path& p, int from, int to, size_t valueLen, const std::string& prefix = "key") {
  Changes out;
  for (int i = from; i < to; ++i) {
    char k[32];
    std::snprintf(k, sizeof k, "%s%05d", prefix.c_str(), i);
    out.push_back({Change::put, p, k, std::string(valueLen, static_cast<char>('a' + i % 26))});
  }
  return out;
}

Changes dels(const Path& p, int from, int to, int stride, const std::string& prefix = "key") {
  Changes out;
  for (int i = from; i < to; i += stride) {
    char k[32];
    std::snprintf(k, sizeof k, "%s%05d", prefix.c_str(), i);
    out.push_back({Change::del, p, k, ""});
  }
  return out;
}

Changes operator+(Changes a, const Changes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Change bucket(const Path& p, const std::string& name) { return {Change::createBucket, p, name, ""}; }

struct Scenario {
  std::string name;
  std::vector<Changes> history;  // committed one transaction each
  Changes change;                // the commit under test
};
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// What is being checked, for the message of a fatal stop inside the engine (which ends
// the test process): a damaged file may stop it while it is read.
std::string& checking() {
  static std::string what;
  return what;
}
void tellWhatWasChecked() { std::fprintf(stderr, "fatal stop while checking: %s\n", checking().c_str()); }

std::vector<Scenario> scenarios() {
  const Path a{"a"}, ab{"a", "b"};
  const Changes newA{bucket({}, "a")};
  return {
      {"FirstCommitOfNewFile", {}, newA},
      {"EmptyCommit", {newA + puts(a, 0, 20, 30)}, {}},
      {"SplitIntoManyPagesAndGrow", {newA}, puts(a, 0, 220, 90)},
      {"MultiPageValueAndLongestKey",
       {newA + puts(a, 0, 10, 10)},
       {{Change::put, a, std::string(vorp::MaxKeySize, 'k'), std::string(3 * kPageSize + 700, 'v')},
        {Change::put, a, "big", std::string(2 * kPageSize, 'w')}}},
      {"DeletesMergeAndFree", {newA + puts(a, 0, 200, 60)}, dels(a, 0, 200, 1) + puts(a, 0, 3, 5)},
      {"ReuseOfFreedPages",
       {newA + puts(a, 0, 200, 60), dels(a, 0, 200, 2), puts(a, 500, 501, 1)},
       puts(a, 1000, 1100, 70, "new")},
      {"InlineBucketLeavesInlineForm",
       {newA + Changes{bucket(a, "b")} + puts(ab, 0, 5, 20)},
       puts(ab, 5, 40, 40) + Changes{bucket(a, "c")}},
      {"FreeListOverSeveralPages",
       {newA + Changes{bucket({}, "big")} + puts({"big"}, 0, 2500, 1000)},
       Changes{{Change::deleteBucket, {}, "big", ""}} + puts(a, 0, 5, 5)},
      // More pages than one batch: some are written while the commit spills, in vectored
      // calls of several buffers, cut where a call reaches its size limit.
      {"BulkCommitWritesInBatches", {newA}, puts(a, 0, 1500, 400)},
      {"DeleteNestedBuckets",
       {newA + Changes{bucket(a, "b"), bucket(ab, "c"), bucket({}, "z")} + puts(ab, 0, 120, 50)},
       {{Change::deleteBucket, {}, "a", ""}}},
  };
}

Content applyAll(Content model, const Changes& changes) {
  for (const Change& c : changes) EXPECT_EQ(apply(model, c), Error()) << c.key;
  return model;
}

bool isMetaWrite(const FaultSys::Call& c) {
  return c.op == FaultSys::Op::pwrite && (c.off == 0 || c.off == kPageSize) && c.len <= kPageSize;
}

// One file per test and process: tests run in parallel, also from several build folders.
std::string tempPath() {
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return testing::TempDir() + "crash_" + name + "_" + std::to_string(::getpid()) + ".vorp";
}

class CrashTest : public testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    const Scenario& sc = GetParam();
    path_ = tempPath();
    std::remove(path_.c_str());
    FaultSys sys(kPageSize);
    {
      auto [db, err] = openDb(path_, &sys);
      ASSERT_EQ(err, Error()) << err.message();
      for (const Changes& tx : sc.history) {
        ASSERT_EQ(db->Update([&](vorp::Tx& t) { return applyChanges(t, tx); }), Error());
        old_ = applyAll(old_, tx);
      }
    }
    base_ = readFile(path_);
    new_ = applyAll(old_, sc.change);

    // Dry run: learn the calls of the commit and which of them writes the meta page.
    Attempt dry = prepare(sys, Fault::none, -1);
    ASSERT_TRUE(dry.db);
    ASSERT_EQ(dry.tx->Commit(), Error());
    calls_ = static_cast<int>(sys.calls().size());
    for (int i = 0; i < calls_; ++i) {
      const FaultSys::Call& c = sys.calls()[static_cast<size_t>(i)];
      if (isMetaWrite(c)) metaCall_ = i;
      writes_.push_back(c.isWrite());
    }
    ASSERT_GE(metaCall_, 0) << "no meta page write seen";
    ASSERT_GT(calls_, metaCall_) << "the meta page write is never flushed";
    dry.tx.reset();
    expectContent(*dry.db, new_, new_, "dry run");
  }

  void TearDown() override { std::remove(path_.c_str()); }

  static Error applyChanges(vorp::Tx& tx, const Changes& changes) {
    for (const Change& c : changes)
      if (Error e = apply(tx, c)) return e;
    return {};
  }

  struct Attempt {
    std::unique_ptr<vorp::DB> db;
    std::unique_ptr<vorp::Tx> tx;
  };

  // The base file opened through sys, the change applied in a writer, and the fault armed
  // for the commit that is to follow.
  Attempt prepare(FaultSys& sys, Fault fault, int at, int err = EIO) {
    writeFile(path_, base_);
    Attempt a;
    auto [db, oerr] = openDb(path_, &sys);
    EXPECT_EQ(oerr, Error()) << oerr.message();
    if (oerr) return a;
    auto [tx, berr] = db->Begin(true);
    EXPECT_EQ(berr, Error()) << berr.message();
    if (berr) return a;
    EXPECT_EQ(applyChanges(*tx, GetParam().change), Error());
    sys.inject(fault, at, err);
    a.db = std::move(db);
    a.tx = std::move(tx);
    return a;
  }

  // The committed state of db is one of the two allowed and checks clean.
  void expectContent(vorp::DB& db, const Content& oneOf, const Content& orElse, const std::string& what) {
    Snapshot s = snapshot(db);
    ASSERT_EQ(s.err, Error()) << what << ": " << s.err.message();
    if (s.content != oneOf && s.content != orElse)
      ADD_FAILURE() << what << ": neither state; against the old one: " << firstDifference(oneOf, s.content)
                    << "; against the new one: " << firstDifference(orElse, s.content);
    EXPECT_EQ(s.findings, std::vector<std::string>()) << what;
  }

  // The file holding image opens in one of the allowed states, checks clean, and takes a
  // further commit that checks clean too.
  void expectFile(const std::string& image, const Content& oneOf, const Content& orElse, const std::string& what) {
    checking() = GetParam().name + ": " + what;
    vorp::setFatalCleanup(tellWhatWasChecked);
    writeFile(path_, image);
    FaultSys quiet(kPageSize);
    auto [db, err] = openDb(path_, &quiet);
    ASSERT_EQ(err, Error()) << what << ": reopen: " << err.message();
    expectContent(*db, oneOf, orElse, what);
    Error e = db->Update([](vorp::Tx& tx) {
      auto [b, cerr] = tx.CreateBucket(Bytes::of("after-crash"));
      return cerr ? cerr : b->Put(Bytes::of("k"), Bytes::of("v"));
    });
    ASSERT_EQ(e, Error()) << what << ": commit after reopen: " << e.message();
    Snapshot s = snapshot(*db);
    EXPECT_EQ(s.findings, std::vector<std::string>()) << what << ": after a further commit";
  }

  // After a failed commit: before the meta page write the handle goes on (the same change
  // commits); from the meta page write on it refuses writers but still serves readers.
  void expectHandleAfterFailure(Attempt& a, FaultSys& sys, int at, const std::string& what) {
    sys.disarm();
    if (at < metaCall_) {
      Error e = a.db->Update([](vorp::Tx& tx) { return applyChanges(tx, GetParam().change); });
      ASSERT_EQ(e, Error()) << what << ": retry on the same handle: " << e.message();
      expectContent(*a.db, new_, new_, what + ", retried");
      // The retried commit is durable as it stands.
      a.db.reset();
      expectFile(sys.crashImage(std::vector<bool>(sys.pendingPieces().size(), false)), new_, new_,
                 what + ", durable after retry");
      return;
    }
    auto [tx, berr] = a.db->Begin(true);
    EXPECT_NE(berr, Error()) << what << ": a writer was allowed after a failed meta page write";
    if (tx) {
      EXPECT_FALSE(tx->Rollback());
    }
    expectContent(*a.db, old_, new_, what + ", reader on the same handle");
    a.db.reset();
    expectFile(readFile(path_), old_, new_, what + ", reopened");
  }

  std::string path_;
  std::string base_;
  Content old_, new_;
  int calls_ = 0;
  int metaCall_ = -1;
  std::vector<bool> writes_;  // per call of the commit: a pwrite or pwritev
};

// After a failed commit the same handle retries, and the power goes out just as the
// retry's meta page is to be written (its pages are flushed by then): the retry must not
// have overwritten any page of the committed state.
TEST_P(CrashTest, RetryAfterFailureKeepsCommittedStateIntact) {
  for (int at = 0; at < metaCall_ && !HasFatalFailure(); ++at) {
    FaultSys sys(kPageSize);
    std::string what = "retry after call " + std::to_string(at) + " failed, power cut at its meta page write";
    Attempt a = prepare(sys, Fault::fail, at);
    ASSERT_TRUE(a.db);
    EXPECT_NE(a.tx->Commit(), Error()) << what;
    a.tx.reset();
    sys.injectWhen(Fault::powerCut, isMetaWrite);
    EXPECT_NE(a.db->Update([](vorp::Tx& tx) { return applyChanges(tx, GetParam().change); }), Error()) << what;
    a.db.reset();
    expectFile(sys.durableImage(), old_, old_, what);
  }
}

TEST_P(CrashTest, FailingCallAtEveryPoint) {
  for (int at = 0; at < calls_ && !HasFatalFailure(); ++at) {
    for (int err : {EIO, ENOSPC}) {
      FaultSys sys(kPageSize);
      std::string what = "call " + std::to_string(at) + " of " + std::to_string(calls_) + " fails with errno " +
                         std::to_string(err);
      Attempt a = prepare(sys, Fault::fail, at, err);
      ASSERT_TRUE(a.db);
      EXPECT_NE(a.tx->Commit(), Error()) << what << ": failure reported as success";
      a.tx.reset();
      expectHandleAfterFailure(a, sys, at, what);
    }
  }
}

TEST_P(CrashTest, WriteFailingPartWayAtEveryWrite) {
  for (int at = 0; at < calls_ && !HasFatalFailure(); ++at) {
    if (!writes_[static_cast<size_t>(at)]) continue;
    FaultSys sys(kPageSize);
    std::string what = "write " + std::to_string(at) + " of " + std::to_string(calls_) + " fails part-way";
    Attempt a = prepare(sys, Fault::failPartWay, at);
    ASSERT_TRUE(a.db);
    EXPECT_NE(a.tx->Commit(), Error()) << what << ": failure reported as success";
    a.tx.reset();
    expectHandleAfterFailure(a, sys, at, what);
  }
}

TEST_P(CrashTest, ShortWriteAtEveryPoint) {
  for (int at = 0; at < calls_ && !HasFatalFailure(); ++at) {
    FaultSys sys(kPageSize);
    std::string what = "call " + std::to_string(at) + " of " + std::to_string(calls_) + " writes short";
    Attempt a = prepare(sys, Fault::shorten, at);
    ASSERT_TRUE(a.db);
    Error e = a.tx->Commit();
    a.tx.reset();
    if (e) {
      expectHandleAfterFailure(a, sys, at, what);
      continue;
    }
    // Success is a promise: the new state must be durable in full.
    sys.disarm();
    expectContent(*a.db, new_, new_, what + ", success");
    a.db.reset();
    expectFile(sys.crashImage(std::vector<bool>(sys.pendingPieces().size(), false)), new_, new_,
               what + ", durable after success");
  }
}

TEST_P(CrashTest, PowerCutAtEveryPoint) {
  // at == calls_ cuts the power just after a commit that succeeded.
  for (int at = 0; at <= calls_ && !HasFatalFailure(); ++at) {
    FaultSys sys(kPageSize);
    std::string what = "power cut at call " + std::to_string(at) + " of " + std::to_string(calls_);
    Attempt a = prepare(sys, Fault::powerCut, at);
    ASSERT_TRUE(a.db);
    Error e = a.tx->Commit();
    a.tx.reset();
    a.db.reset();
    if (at == calls_) {
      ASSERT_EQ(e, Error()) << what;
    } else {
      EXPECT_NE(e, Error()) << what << ": failure reported as success";
    }
    // Until the meta page write is issued the new state cannot exist; after a completed
    // commit the old one must not come back.
    const Content& first = at > metaCall_ ? new_ : old_;
    const Content& second = at == calls_ ? new_ : old_;
    std::vector<FaultSys::Piece> pieces = sys.pendingPieces();
    int choice = 0;
    for (const std::vector<bool>& keep : crashChoices(pieces.size(), static_cast<uint64_t>(at))) {
      expectFile(sys.crashImage(keep), first, second,
                 what + ", " + std::to_string(pieces.size()) + " pieces pending, choice " + std::to_string(choice++));
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commits, CrashTest, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

}  // namespace
}  // namespace vorp_test
