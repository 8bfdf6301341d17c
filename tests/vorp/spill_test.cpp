// Node split, spill and rebalance: where nodes are cut, how many pages a node takes, and
// how deletions merge leaves and shorten the tree at commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/vorp/must_stop.h"
#include "tests/vorp/write_fixture.h"
#include "internals.h"

namespace vorp_test {
namespace {

using vorp::BucketImpl;
using vorp::Error;
using vorp::Node;
using vorp::TxImpl;

std::string keyOf(int i) {
  char k[16];
  std::snprintf(k, sizeof k, "k%04d", i);
  return k;
}

// Nodes built by hand inside an open write transaction.
class Split : public WriteFixture {
 protected:
  void SetUp() override {
    WriteFixture::SetUp();
    auto [t, err] = db->Begin(true);
    ASSERT_FALSE(err);
    tx = std::move(t);
  }
  void TearDown() override {
    tx.reset();
    WriteFixture::TearDown();
  }

  // A leaf of entries with the given value lengths and 10-byte keys, in the root bucket.
  Node* leaf(const std::vector<size_t>& valueLengths, double fill = 0.5) {
    tx->root().FillPercent = fill;
    Node* n = tx->newNode(&tx->root(), true);
    for (size_t i = 0; i < valueLengths.size(); i++) {
      char k[32];
      std::snprintf(k, sizeof k, "key%07zu", i);
      std::string v(valueLengths[i], 'v');
      n->append({0, 0, tx->copy(B(k)), tx->copy(B(v))});
    }
    return n;
  }

  static std::vector<size_t> repeat(size_t n, size_t each, size_t last) {
    std::vector<size_t> v(n, each);
    v.push_back(last);
    return v;
  }

  static std::vector<size_t> counts(const std::vector<Node*>& pieces) {
    std::vector<size_t> c;
    for (const Node* p : pieces) c.push_back(p->inodes().size());
    return c;
  }

  std::unique_ptr<TxImpl> tx;
};

TEST_F(Split, PiecesFollowTheFillFactorAndItsClamp) {
  struct Case {
    const char* what;
    std::vector<size_t> values;
    double fill;
    std::vector<size_t> want;
  };
  const std::vector<size_t> hundred(100, 100);  // 126 bytes an entry, 12616 in all
  const Case cases[] = {
      // 16 × 126 + 16 = 2032 fits half a page; 20 entries (2536 bytes) fit a page.
      {"half page", hundred, 0.5, {16, 16, 16, 16, 16, 20}},
      // 3 × 126 + 16 = 394 fits a tenth of a page; 31 entries (3922 bytes) fit a page.
      {"below the clamp acts as 0.1", hundred, 0.05, repeat(23, 3, 31)},
      {"above the clamp acts as 1.0", hundred, 2.0, {32, 32, 32, 4}},
      // The first piece keeps two entries even when they pass the threshold.
      {"five large entries", std::vector<size_t>(5, 800), 0.5, {2, 3}},
      {"four entries never split", std::vector<size_t>(4, 5000), 0.5, {4}},
      {"fits in a page", std::vector<size_t>(30, 80), 0.5, {30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node* n = leaf(c.values, c.fill);
    std::vector<Node*> pieces = n->split(ps);
    EXPECT_EQ(counts(pieces), c.want);
    EXPECT_EQ(pieces.front(), n);
    if (pieces.size() > 1) {
      // One new parent holds the pieces as its children, in key order.
      ASSERT_NE(n->parent(), nullptr);
      EXPECT_FALSE(n->parent()->isLeaf());
      EXPECT_EQ(n->parent()->children(), pieces);
      for (size_t i = 1; i < pieces.size(); i++) {
        EXPECT_EQ(pieces[i]->parent(), n->parent());
        EXPECT_TRUE(pieces[i]->key().absent());
        EXPECT_LT(pieces[i - 1]->inodes().back().key.compare(pieces[i]->inodes().front().key), 0);
      }
    }
  }
}

TEST_F(Split, SplitCutsWhereRepeatedSplitTwoCuts) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; round++) {
    std::vector<size_t> values(5 + rng() % 300);
    for (size_t& v : values) v = rng() % 3 == 0 ? rng() % 3000 : rng() % 200;
    double fill = 0.05 + (rng() % 100) / 80.0;

    std::vector<size_t> want;
    for (Node* rest = leaf(values, fill); rest;) {
      auto [first, second] = rest->splitTwo(ps);
      want.push_back(first->inodes().size());
      rest = second;
    }
    EXPECT_EQ(counts(leaf(values, fill)->split(ps)), want) << "round " << round;
  }
}

TEST_F(Split, SplitIndexStopsThreeEntriesBeforeTheEnd) {
  Node* n = leaf({1, 1, 1, 1, 1, 1});
  auto [index, sz] = n->splitIndex(1 << 20);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(sz, 16u + 4 * (16 + 10 + 1));
  EXPECT_EQ(n->splitIndex(0).first, 2u);  // never fewer than two entries
}

// Whole trees, committed and read back page by page.
class Rebalance : public WriteFixture {
 protected:
  // Keys of every leaf of the top-level bucket "b", in tree order, and the tree's depth.
  struct Shape {
    std::vector<std::vector<std::string>> leaves;
    int depth = 0;
  };
  Shape shape() {
    Shape s;
    EXPECT_FALSE(db->View([&](TxImpl& tx) {
      walk(tx, tx.Bucket(B("b"))->header().root, 1, s);
      return Error();
    }));
    return s;
  }
  static void walk(TxImpl& tx, vorp::pgid id, int depth, Shape& s) {
    vorp::Page p = tx.page(id);
    s.depth = std::max(s.depth, depth);
    if (p.isBranch()) {
      for (size_t i = 0; i < p.count(); i++) walk(tx, p.branchPgid(i), depth + 1, s);
      return;
    }
    auto& keys = s.leaves.emplace_back();
    for (size_t i = 0; i < p.count(); i++) keys.push_back(p.leafKey(i).str());
  }

  // BucketImpl "b" with n keys of 100-byte values: leaves of 16 keys each (the last up to 33).
  void fill(int n) {
    ASSERT_FALSE(db->Update([&](TxImpl& tx) {
      BucketImpl* b = tx.CreateBucket(B("b")).first;
      for (int i = 0; i < n; i++) {
        if (Error e = b->Put(B(keyOf(i)), B(std::string(100, 'v')))) return e;
      }
      return Error();
    }));
  }
  void erase(const std::vector<std::string>& keys) {
    ASSERT_FALSE(db->Update([&](TxImpl& tx) {
      for (const std::string& k : keys) {
        if (Error e = tx.Bucket(B("b"))->Delete(B(k))) return e;
      }
      return Error();
    }));
    Snapshot s = snapshot(*db);
    EXPECT_TRUE(s.findings.empty()) << s.findings.front();
  }
  static std::vector<std::string> join(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
  }
};

TEST_F(Rebalance, EmptiedLeafLeavesTheTree) {
  fill(80);
  Shape before = shape();
  ASSERT_EQ(before.leaves.size(), 4u);
  erase(before.leaves[1]);
  Shape after = shape();
  EXPECT_EQ(after.leaves, (std::vector<std::vector<std::string>>{before.leaves[0], before.leaves[2], before.leaves[3]}));
}

TEST_F(Rebalance, FirstChildTakesInItsRightNeighbour) {
  fill(80);
  Shape before = shape();
  std::vector<std::string> keep(before.leaves[0].begin(), before.leaves[0].begin() + 3);
  erase(std::vector<std::string>(before.leaves[0].begin() + 3, before.leaves[0].end()));
  Shape after = shape();
  EXPECT_EQ(after.leaves, (std::vector<std::vector<std::string>>{join(keep, before.leaves[1]), before.leaves[2],
                                                                 before.leaves[3]}));
}

TEST_F(Rebalance, OtherChildGoesIntoItsLeftNeighbour) {
  fill(80);
  Shape before = shape();
  std::vector<std::string> keep(before.leaves[2].begin(), before.leaves[2].begin() + 3);
  erase(std::vector<std::string>(before.leaves[2].begin() + 3, before.leaves[2].end()));
  Shape after = shape();
  EXPECT_EQ(after.leaves, (std::vector<std::vector<std::string>>{before.leaves[0], join(before.leaves[1], keep),
                                                                 before.leaves[3]}));
}

TEST_F(Rebalance, RootBranchWithOneChildIsReplacedByIt) {
  fill(40);
  Shape before = shape();
  ASSERT_EQ(before.leaves.size(), 2u);
  ASSERT_EQ(before.depth, 2);
  erase(before.leaves[0]);
  Shape after = shape();
  EXPECT_EQ(after.depth, 1);
  EXPECT_EQ(after.leaves, (std::vector<std::vector<std::string>>{before.leaves[1]}));
}

TEST_F(Rebalance, RootLeafStaysWhenEmptied) {
  ASSERT_FALSE(db->Update([](TxImpl& tx) { return tx.CreateBucket(B("b")).second; }));
  ASSERT_FALSE(db->Update([](TxImpl& tx) { return tx.DeleteBucket(B("b")); }));
  ASSERT_FALSE(db->View([](TxImpl& tx) {
    vorp::Page root = tx.page(tx.meta().root.root);
    EXPECT_TRUE(root.isLeaf());
    EXPECT_EQ(root.count(), 0u);
    return Error();
  }));
  EXPECT_TRUE(snapshot(*db).findings.empty());
}

TEST_F(Rebalance, NodeTakesTheWholePagesItsSizeNeeds) {
  struct Case {
    size_t entries, valueLen;
    uint32_t overflow;
  };
  // 16 + 4 × (16 + 5 + 999) = 4096 bytes: a full page still gets a second one.
  const Case cases[] = {{4, 999, 1}, {4, 998, 0}, {4, 5000, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.valueLen);
    ASSERT_FALSE(db->Update([&](TxImpl& tx) {
      (void)tx.DeleteBucket(B("b"));  // absent before the first case
      BucketImpl* b = tx.CreateBucket(B("b")).first;
      for (size_t i = 0; i < c.entries; i++) {
        if (Error e = b->Put(B(keyOf(int(i))), B(std::string(c.valueLen, 'v')))) return e;
      }
      return Error();
    }));
    ASSERT_FALSE(db->View([&](TxImpl& tx) {
      vorp::Page p = tx.page(tx.Bucket(B("b"))->header().root);
      EXPECT_TRUE(p.isLeaf());
      EXPECT_EQ(p.count(), c.entries);
      EXPECT_EQ(p.overflow(), c.overflow);
      return Error();
    }));
    EXPECT_TRUE(snapshot(*db).findings.empty());
  }
}

// A damaged file with an empty leaf below a branch: the commit stops with a message
// rather than reading an entry the node does not have.
TEST_F(Rebalance, EmptyLeafBelowABranchStopsTheCommit) {
  fill(80);
  Shape before = shape();
  vorp::pgid emptied = 0;
  ASSERT_FALSE(db->View([&](TxImpl& tx) {
    emptied = tx.page(tx.Bucket(B("b"))->header().root).branchPgid(1);
    return Error();
  }));
  db.reset();
  std::string image = file();
  image[emptied * ps + 10] = image[emptied * ps + 11] = 0;  // count 0
  writeFile(path, image);
  open();
  EXPECT_EXIT(mustStop(db->Update([&](TxImpl& tx) {
    BucketImpl* b = tx.Bucket(B("b"));
    if (Error e = b->Delete(B(before.leaves[1].front() + "x"))) return e;  // reaches the empty leaf
    return b->Put(B(keyOf(0)), B("v"));
  })),
              ::testing::ExitedWithCode(vorp::kFatalExitStatus), "put: zero-length old key");
}

// The remap of a writer that outgrows the map, made by hand while the caller's write
// transaction holds the writer's lock (through the transaction, out of the analysis' sight).
Error remapWhileWriting(vorp::DBImpl& db, int64_t minsz) NO_THREAD_SAFETY_ANALYSIS {
  return db.mmap(minsz);
}

// A remap while the writer holds nodes read from the map: afterwards no node may point into
// the replaced map, also when only some nodes are new since the last remap.
TEST_F(Rebalance, RemapLeavesNoNodeViewInTheOldMap) {
  fill(80);
  auto [tx, err] = db->Begin(true);
  ASSERT_FALSE(err);
  BucketImpl* b = tx->Bucket(B("b"));
  auto remapAndCheck = [&] {
    const uint8_t* old = db->mapping().data();
    const int64_t oldSize = db->mapSize();
    ASSERT_FALSE(remapWhileWriting(*db, oldSize + 1));
    ASSERT_NE(db->mapping().data(), old);
    auto inOld = [&](vorp::Bytes v) { return v.data() >= old && v.data() < old + oldSize; };
    size_t views = 0;
    for (auto& [id, n] : b->nodeCache()) {
      EXPECT_FALSE(inOld(n->key())) << "node " << id;
      for (const vorp::Inode& in : n->inodes()) {
        EXPECT_FALSE(inOld(in.key) || inOld(in.value)) << "node " << id;
        views++;
      }
    }
    EXPECT_GT(views, 0u);
  };
  ASSERT_FALSE(b->Put(B(keyOf(0)), B("first leaf")));
  remapAndCheck();
  remapAndCheck();  // nothing new to detach
  ASSERT_FALSE(b->Put(B(keyOf(79)), B("last leaf")));
  remapAndCheck();
  ASSERT_FALSE(tx->Commit());
  EXPECT_EQ(snapshot(*db).content.buckets["b"].pairs[keyOf(79)], "last leaf");
}

}  // namespace
}  // namespace vorp_test
