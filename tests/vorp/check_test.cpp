// The consistency check (its queue and its findings on damaged files) and the copy of a
// whole database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/vorp/write_fixture.h"
#include "internals.h"

namespace vorp_test {
namespace {

using vorp::Error;
using vorp::TxImpl;

TEST(CheckQueue, HandsFindingsOverInOrderAndEnds) {
  vorp::CheckQueue q;
  int sent = 0;
  q.worker = std::thread([&] {
    for (const char* m : {"one", "two", "three"}) {
      EXPECT_TRUE(q.send(Error::make(m)));
      sent++;
    }
    q.close();
  });
  for (const char* m : {"one", "two", "three"}) {
    std::optional<Error> e = q.next();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), m);
  }
  EXPECT_FALSE(q.next());
  EXPECT_FALSE(q.next());
  EXPECT_EQ(sent, 3);
}

TEST(CheckQueue, ReaderThatStopsEarlyReleasesTheChecker) {
  int refused = 0;
  {
    vorp::CheckQueue q;
    q.worker = std::thread([&] {
      for (int i = 0; i < 1000; i++) {
        if (!q.send(Error::make("finding"))) refused++;
      }
      q.close();
    });
    ASSERT_TRUE(q.next());
  }  // the destructor releases the sender and joins it
  EXPECT_GT(refused, 0);
}

class Check : public WriteFixture {
 protected:
  // BucketImpl "b" with 80 keys: a root branch over four leaves.
  struct Layout {
    vorp::pgid branch, freelist, pgid;
    std::vector<vorp::pgid> leaves;
    std::vector<vorp::pgid> free;
  };
  Layout build() {
    EXPECT_FALSE(db->Update([](TxImpl& tx) {
      vorp::BucketImpl* b = tx.CreateBucket(B("b")).first;
      for (int i = 0; i < 80; i++) {
        if (Error e = b->Put(B("key" + std::to_string(1000 + i)), B(std::string(100, 'v')))) return e;
      }
      return Error();
    }));
    Layout l;
    EXPECT_FALSE(db->View([&](TxImpl& tx) {
      l.branch = tx.Bucket(B("b"))->header().root;
      vorp::Page p = tx.page(l.branch);
      EXPECT_TRUE(p.isBranch());
      for (size_t i = 0; i < p.count(); i++) l.leaves.push_back(p.branchPgid(i));
      l.freelist = tx.meta().freelist;
      l.pgid = tx.meta().pgid;
      l.free.resize(db->freelist().count());
      db->freelist().copyAll(l.free);
      return Error();
    }));
    EXPECT_EQ(l.leaves.size(), 4u);
    EXPECT_GE(l.free.size(), 2u);
    return l;
  }

  // Closes the database, lets fn change the file image, opens it again.
  void damage(const std::function<void(std::string&)>& fn) {
    db.reset();
    std::string image = file();
    fn(image);
    writeFile(path, image);
    open();
  }
  // The root page of the root bucket, as the meta with the larger txid names it.
  static vorp::pgid currentRoot(const std::string& image) {
    vorp::Meta m0 = vorp::Meta::decode(reinterpret_cast<const uint8_t*>(&image[16]));
    vorp::Meta m1 = vorp::Meta::decode(reinterpret_cast<const uint8_t*>(&image[ps + 16]));
    return (m0.txid > m1.txid ? m0 : m1).root.root;
  }
  static void setU64(std::string& image, size_t off, uint64_t v) { std::memcpy(&image[off], &v, 8); }
  static void writeFreeIds(std::string& image, vorp::pgid page, const std::vector<vorp::pgid>& ids) {
    std::memset(&image[page * ps + 16], 0, ps - 16);
    uint16_t count = uint16_t(ids.size());
    std::memcpy(&image[page * ps + 10], &count, 2);
    for (size_t i = 0; i < ids.size(); i++) setU64(image, page * ps + 16 + 8 * i, ids[i]);
  }
  static void setBranchChild(std::string& image, vorp::pgid branch, size_t i, vorp::pgid child) {
    setU64(image, branch * ps + 16 + 16 * i + 8, child);
  }

  std::vector<std::string> findings() {
    auto [tx, err] = db->Begin(false);
    EXPECT_FALSE(err);
    std::vector<std::string> out = checkFindings(*tx);
    EXPECT_FALSE(tx->Rollback());
    return out;
  }
  static std::string page(vorp::pgid id) { return "page " + std::to_string(id) + ": "; }
};

TEST_F(Check, NewAndCommittedFilesAreClean) {
  EXPECT_TRUE(findings().empty());
  build();
  EXPECT_TRUE(findings().empty());
  reopen();
  EXPECT_TRUE(findings().empty());
}

// A reader checks the accounting of its own state, whatever a later writer has taken from
// the free pages since.
TEST_F(Check, ReaderStaysCleanWhileAWriterReusesFreePages) {
  Layout l = build();
  // A map large enough that the writer never has to wait for the reader to remap.
  db.reset();
  vorp::Options o;
  o.Platform = &sys;
  o.InitialMmapSize = 1 << 20;
  auto [d, openErr] = vorp::DBImpl::Open(path, 0600, &o);
  ASSERT_FALSE(openErr);
  db = std::move(d);

  auto [reader, err] = db->Begin(false);
  ASSERT_FALSE(err);
  ASSERT_FALSE(db->Update([](TxImpl& tx) {
    for (int i = 0; i < 40; i++) {
      if (Error e = tx.Bucket(B("b"))->Put(B("new" + std::to_string(i)), B(std::string(100, 'n')))) return e;
    }
    return Error();
  }));
  vorp::pgids now(db->freelist().count());
  db->freelist().copyAll(now);
  ASSERT_NE(now, l.free);  // the writer took some of the pages the reader sees as free
  EXPECT_EQ(checkFindings(*reader), std::vector<std::string>());
  ASSERT_FALSE(reader->Rollback());
  EXPECT_TRUE(findings().empty());
}

TEST_F(Check, IdListedThriceIsReportedTwice) {
  Layout l = build();
  std::vector<vorp::pgid> ids = l.free;
  ids.insert(ids.begin(), 2, l.free.front());
  damage([&](std::string& image) { writeFreeIds(image, l.freelist, ids); });
  const std::string f = page(l.free.front()) + "already freed";
  EXPECT_EQ(findings(), (std::vector<std::string>{f, f}));
}

TEST_F(Check, ReachablePageListedAsFree) {
  Layout l = build();
  std::vector<vorp::pgid> ids = l.free;
  ids.push_back(l.leaves[2]);
  std::sort(ids.begin(), ids.end());
  damage([&](std::string& image) { writeFreeIds(image, l.freelist, ids); });
  EXPECT_EQ(findings(), (std::vector<std::string>{page(l.leaves[2]) + "reachable freed"}));
}

TEST_F(Check, ChildReachedTwice) {
  Layout l = build();
  damage([&](std::string& image) { setBranchChild(image, l.branch, 1, l.leaves[0]); });
  EXPECT_EQ(findings(), (std::vector<std::string>{page(l.leaves[0]) + "multiple references",
                                                  page(l.leaves[1]) + "unreachable unfreed"}));
}

TEST_F(Check, BranchPointingAtTheFreeList) {
  Layout l = build();
  damage([&](std::string& image) { setBranchChild(image, l.branch, 1, l.freelist); });
  EXPECT_EQ(findings(), (std::vector<std::string>{page(l.freelist) + "multiple references",
                                                  page(l.freelist) + "invalid type: freelist",
                                                  page(l.leaves[1]) + "unreachable unfreed"}));
}

TEST_F(Check, RootAtTheHighWaterMark) {
  // A new file: pages 0 to 3, the current meta on page 1.
  damage([&](std::string& image) {
    auto* rec = reinterpret_cast<uint8_t*>(&image[ps + 16]);
    vorp::Meta m = vorp::Meta::decode(rec);
    m.root.root = m.pgid;
    m.checksum = m.sum64();
    m.encode(rec);
  });
  EXPECT_EQ(findings(), (std::vector<std::string>{page(4) + "out of bounds: 4", page(3) + "unreachable unfreed"}));
}

// Damage that would stop a reader of the tree is a finding of the check, not a stop.
TEST_F(Check, ElementOutsideItsPage) {
  Layout l = build();
  damage([&](std::string& image) { setU64(image, l.leaves[1] * ps + 16 + 8, 0xFFFFFFF0); });  // ksize
  EXPECT_EQ(findings(), (std::vector<std::string>{page(l.leaves[1]) + "element 0 lies outside the page"}));
}

// A bucket value too short to hold a bucket header is a finding, and the pages of the
// tree it named are left unaccounted for.
TEST_F(Check, BucketValueTooShort) {
  Layout l = build();
  vorp::pgid root = 0;
  damage([&](std::string& image) {
    root = currentRoot(image);
    uint32_t vsize = 4;
    std::memcpy(&image[root * ps + 16 + 12], &vsize, 4);
  });
  std::vector<std::string> want{page(root) + "bucket value of 4 bytes is too short"};
  std::vector<vorp::pgid> lost = l.leaves;
  lost.push_back(l.branch);
  std::sort(lost.begin(), lost.end());
  for (vorp::pgid id : lost) want.push_back(page(id) + "unreachable unfreed");
  EXPECT_EQ(findings(), want);
}

// A mark far beyond the file is one finding for the ids past its end, not one per id.
TEST_F(Check, MarkBeyondTheEndOfTheFile) {
  damage([&](std::string& image) {
    for (size_t on : {0, 1}) {
      auto* rec = reinterpret_cast<uint8_t*>(&image[on * ps + 16]);
      vorp::Meta m = vorp::Meta::decode(rec);
      m.pgid = uint64_t{1} << 40;
      m.checksum = m.sum64();
      m.encode(rec);
    }
  });
  const uint64_t pages = file().size() / ps;
  EXPECT_EQ(findings(), (std::vector<std::string>{"pages " + std::to_string(pages) + "\u2013" +
                                                  std::to_string((uint64_t{1} << 40) - 1) +
                                                  ": beyond the end of the file"}));
}

// Branch elements that all point back at their own page: the walk ends after a number of
// visits bounded by the file's pages, with a finding that says so.
TEST_F(Check, SelfReferringBranchEnds) {
  Layout l = build();
  damage([&](std::string& image) {
    for (size_t i = 0; i < l.leaves.size(); i++) setBranchChild(image, l.branch, i, l.branch);
  });
  std::vector<std::string> f = findings();
  ASSERT_FALSE(f.empty());
  EXPECT_LE(f.size(), 2 * file().size() / ps + 66);
  EXPECT_EQ(f.back().rfind("check stopped after ", 0), 0u) << f.back();
  EXPECT_EQ(f.front(), page(l.branch) + "multiple references");
}

TEST_F(Check, EarlyStopEndsTheRun) {
  Layout l = build();
  std::vector<vorp::pgid> ids(300, l.free.front());
  damage([&](std::string& image) { writeFreeIds(image, l.freelist, ids); });
  auto [tx, err] = db->Begin(false);
  ASSERT_FALSE(err);
  {
    std::unique_ptr<vorp::CheckQueue> q = tx->Check();
    ASSERT_TRUE(q->next());
  }
  EXPECT_FALSE(tx->Rollback());
}

// The copy of the state after the commit of one empty bucket in a new file.
class WriteTo : public WriteFixture {
 protected:
  void SetUp() override {
    WriteFixture::SetUp();
    ASSERT_FALSE(db->Update([](TxImpl& tx) { return tx.CreateBucket(B("x")).second; }));
  }
  std::pair<int64_t, Error> copy(const std::function<Error(const uint8_t*, size_t)>& sink) {
    auto [tx, err] = db->Begin(false);
    EXPECT_FALSE(err);
    auto result = tx->WriteTo(sink);
    EXPECT_FALSE(tx->Rollback());
    return result;
  }
};

TEST_F(WriteTo, CopyIsACompleteDatabaseOfTheSameTree) {
  std::string out;
  auto [n, err] = copy([&](const uint8_t* p, size_t len) {
    out.append(reinterpret_cast<const char*>(p), len);
    return Error();
  });
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(n, 6 * int64_t(ps));
  ASSERT_EQ(out.size(), 6 * ps);

  const std::string image = file();
  EXPECT_EQ(out.substr(2 * ps), image.substr(2 * ps, 4 * ps));
  vorp::Meta m0 = vorp::Meta::decode(reinterpret_cast<const uint8_t*>(out.data()) + 16);
  vorp::Meta m1 = vorp::Meta::decode(reinterpret_cast<const uint8_t*>(out.data()) + ps + 16);
  EXPECT_EQ(m0.txid, 2u);
  EXPECT_EQ(m1.txid, 1u);
  EXPECT_FALSE(m0.validate());
  EXPECT_FALSE(m1.validate());
  EXPECT_EQ(m1.root.root, 4u);

  const std::string copyPath = path + ".copy";
  writeFile(copyPath, out);
  {
    FaultSys copySys(ps);
    auto [copyDb, openErr] = openDb(copyPath, &copySys);
    ASSERT_FALSE(openErr) << openErr.message();
    Snapshot original = snapshot(*db), copied = snapshot(*copyDb);
    EXPECT_EQ(firstDifference(original.content, copied.content), "");
    EXPECT_TRUE(copied.findings.empty()) << copied.findings.front();
  }
  ::unlink(copyPath.c_str());
}

TEST_F(WriteTo, SinkFailuresNameTheStep) {
  const Error boom = Error::make("boom");
  struct Case {
    int failAt;
    int64_t n;
    std::string message;
  };
  const Case cases[] = {{0, 0, "meta 0 copy: boom"}, {1, int64_t(ps), "meta 1 copy: boom"}, {2, 2 * int64_t(ps), "boom"}};
  for (const Case& c : cases) {
    int call = 0;
    auto [n, err] = copy([&](const uint8_t*, size_t) { return call++ == c.failAt ? boom : Error(); });
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(err.message(), c.message);
    if (c.failAt == 2) {
      EXPECT_TRUE(err == boom);  // the sink's own error, unchanged
    }
  }
}

}  // namespace
}  // namespace vorp_test
