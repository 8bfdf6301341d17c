// The sizes of every bucket's subtree (Tx::Measure, SizeWalk) on a table of generated files:
// held against the consistency check's own accounting of reachable pages (each page with the
// bucket tree it belongs to), against an entry walk for the pairs and bytes, and against the
// file's statistics; and the walk's end on damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "check_owners.h"
#include "tests/vorp/damaged_shapes.h"
#include "tests/vorp/read_fixture.h"
#include "tests/vorp/write_fixture.h"

namespace vorp_test {
namespace {

using vorp::Error;
using vorp::SubtreeSize;
using vorp::Tx;

// Both fixtures' B helpers are in view; one of this file's own.
vorp::Bytes N(std::string_view s) { return vorp::Bytes::of(s); }

// What a file holds, made through the engine: fn fills the write transaction.
struct Shape {
  const char* name;
  std::function<Error(Tx&)> fill;
};

Error putPairs(vorp::Bucket* b, int n, size_t valueLen, const std::string& prefix = "k") {
  for (int i = 0; i < n; i++)
    if (Error e = b->Put(N(prefix + std::to_string(100000 + i)), N(std::string(valueLen, 'v'))))
      return e;
  return Error();
}

const std::vector<Shape> kShapes = {
    {"empty buckets",
     [](Tx& tx) {
       for (const char* n : {"a", "b", "c"})
         if (Error e = tx.CreateBucket(N(n)).second) return e;
       return tx.Bucket(N("b"))->CreateBucket(N("inner")).second;
     }},
    {"inline buckets",
     [](Tx& tx) {
       auto [a, err] = tx.CreateBucket(N("a"));
       if (err) return err;
       if (Error e = putPairs(a, 3, 5)) return e;
       for (const char* n : {"x", "y"}) {
         auto [in, e] = a->CreateBucket(N(n));
         if (e) return e;
         if (Error pe = putPairs(in, 2, 3)) return pe;
       }
       return Error();
     }},
    {"overflow values",
     [](Tx& tx) {
       auto [big, err] = tx.CreateBucket(N("big"));
       if (err) return err;
       if (Error e = putPairs(big, 200, 90)) return e;
       if (Error e = big->Put(N("huge"), N(std::string(30000, 'h')))) return e;
       auto [o, e] = tx.CreateBucket(N("one"));
       if (e) return e;
       return o->Put(N("z"), N(std::string(9000, 'z')));
     }},
    {"deep nesting",
     [](Tx& tx) {
       auto [b, err] = tx.CreateBucket(N("d0"));
       if (err) return err;
       for (int level = 1; level < 40; level++) {
         // Every fifth level holds enough to take pages of its own.
         if (Error e = putPairs(b, level % 5 == 0 ? 120 : 1, 40)) return e;
         auto [next, e] = b->CreateBucket(N("d" + std::to_string(level)));
         if (e) return e;
         b = next;
       }
       return tx.CreateBucket(N("side")).second;
     }},
    {"many buckets",
     [](Tx& tx) {
       auto [top, err] = tx.CreateBucket(N("many"));
       if (err) return err;
       for (int i = 0; i < 300; i++) {
         auto [b, e] = top->CreateBucket(N("b" + std::to_string(1000 + i)));
         if (e) return e;
         if (Error pe = putPairs(b, i % 7 == 0 ? 60 : i % 3, 30)) return pe;
       }
       return Error();
     }},
};

// The pages of kind, from the check's accounting: the heads by the page's flags, the rest
// of a run as overflow.
struct Kinds {
  uint64_t branch = 0, leaf = 0, overflow = 0;
  bool operator==(const Kinds&) const = default;
};
Kinds kindsOf(vorp::TxImpl& tx, const vorp::CheckedPages& checked,
              const std::set<vorp::pgid>& owners) {
  Kinds k;
  for (const auto& [id, p] : checked.reachable) {
    if (!owners.count(p.owner)) continue;
    if (id != p.head) {
      k.overflow++;
    } else if (tx.page(id).isBranch()) {
      k.branch++;
    } else {
      k.leaf++;
    }
  }
  return k;
}
Kinds kindsOf(const SubtreeSize& s) { return {s.branchPages, s.leafPages, s.overflowPages}; }

// One bucket as an entry walk and the engine's handles see it.
struct Seen {
  std::string path;
  vorp::Bucket* bucket;
  std::set<vorp::pgid> roots;  // of its paged buckets, itself included
  uint64_t pairs = 0, keyBytes = 0, valueBytes = 0, buckets = 0, inlineBuckets = 0;
  int nesting = 0;
};

// Every bucket of the file, from an entry walk that opens buckets by name (not the walk of
// the sizes); index 0 is the top level.
std::vector<Seen> everyBucket(vorp::TxImpl& tx) {
  std::vector<Seen> all;
  std::vector<size_t> path;  // indexes into all of the open buckets
  auto root = [](vorp::Bucket* b) { return static_cast<vorp::BucketImpl*>(b)->header().root; };
  all.push_back({"", tx.Root(), {root(tx.Root())}});
  path.push_back(0);
  vorp::BucketWalk walk(tx, nullptr);
  for (vorp::BucketWalk::Step s; (s = walk.Next()) != vorp::BucketWalk::Step::End;) {
    if (s == vorp::BucketWalk::Step::Leave) {
      path.pop_back();
      continue;
    }
    for (size_t i : path) all[i].keyBytes += walk.Key().size();
    if (s == vorp::BucketWalk::Step::Pair) {
      for (size_t i : path) {
        all[i].pairs++;
        all[i].valueBytes += walk.Value().size();
      }
      continue;
    }
    vorp::Bucket* b = all[path.back()].bucket->Nested(walk.Key());
    const vorp::pgid r = root(b);
    for (size_t d = 0; d < path.size(); d++) {
      Seen& up = all[path[d]];
      up.buckets++;
      up.inlineBuckets += r == 0;
      if (r) up.roots.insert(r);
      up.nesting = std::max(up.nesting, int(path.size() - d));
    }
    all.push_back({all[path.back()].path + "/" + walk.Key().str(), b, {}});
    if (r) all.back().roots.insert(r);
    path.push_back(all.size() - 1);
  }
  EXPECT_FALSE(walk.Err()) << walk.Err().message();
  return all;
}

class Sizes : public WriteFixture, public ::testing::WithParamInterface<Shape> {};

TEST_P(Sizes, EveryBucketAgreesWithTheCheckAndTheStatistics) {
  ASSERT_FALSE(db->Update(GetParam().fill));
  auto [t, err] = db->Begin(false);
  ASSERT_FALSE(err);
  vorp::TxImpl& tx = static_cast<vorp::TxImpl&>(*t);
  const vorp::CheckedPages checked = vorp::checkedPages(tx);
  ASSERT_EQ(checked.findings, std::vector<std::string>());
  const vorp::TxStats stats = tx.Stats();

  const std::vector<Seen> all = everyBucket(tx);
  for (const Seen& b : all) {
    SCOPED_TRACE("bucket " + (b.path.empty() ? std::string("(top level)") : b.path));
    auto [size, e] = tx.Measure(b.bucket);
    ASSERT_FALSE(e) << e.message();
    EXPECT_EQ(kindsOf(size), kindsOf(tx, checked, b.roots));
    EXPECT_EQ(size.bytes, size.pages() * ps);
    EXPECT_EQ(size.pairs, b.pairs);
    EXPECT_EQ(size.keyBytes, b.keyBytes);
    EXPECT_EQ(size.valueBytes, b.valueBytes);
    EXPECT_EQ(size.buckets, b.buckets);
    EXPECT_EQ(size.inlineBuckets, b.inlineBuckets);
    EXPECT_EQ(size.nesting, b.nesting);
    EXPECT_EQ(size.depth == 0, b.roots.empty());

    // A slice at a time the walk comes to the same.
    vorp::SizeWalk walk(tx, b.bucket);
    size_t steps = 0;
    while (!walk.Step(1)) steps++;
    EXPECT_FALSE(walk.Err());
    EXPECT_EQ(kindsOf(walk.Size()), kindsOf(size));
    EXPECT_EQ(walk.Size().pairs, size.pairs);
    EXPECT_LE(steps, size.pages());

    // Its own tree and the subtrees of its buckets share its pages and entries out exactly.
    vorp::SizeWalk ownWalk(tx, b.bucket, vorp::SizeReach::ownTree);
    while (!ownWalk.Step(64)) {
    }
    SubtreeSize sum = ownWalk.Size();
    EXPECT_EQ(sum.nesting, 0);
    uint64_t children = 0;
    for (const Seen& c : all) {
      if (c.path.size() <= b.path.size() || c.path.compare(0, b.path.size(), b.path) != 0 ||
          c.path.find('/', b.path.size() + 1) != std::string::npos)
        continue;
      const SubtreeSize s = tx.Measure(c.bucket).first;
      children++;
      sum.branchPages += s.branchPages;
      sum.leafPages += s.leafPages;
      sum.overflowPages += s.overflowPages;
      sum.pairs += s.pairs;
      sum.keyBytes += s.keyBytes;
      sum.valueBytes += s.valueBytes;
    }
    EXPECT_EQ(ownWalk.Size().buckets, children);
    EXPECT_EQ(kindsOf(sum), kindsOf(size));
    EXPECT_EQ(sum.pairs, size.pairs);
    EXPECT_EQ(sum.keyBytes, size.keyBytes);
    EXPECT_EQ(sum.valueBytes, size.valueBytes);
  }

  // The top level is the file's trees: the statistics' totals, every reachable page but
  // the meta pages and the free list, each counted once.
  auto [top, e] = tx.Measure(tx.Root());
  ASSERT_FALSE(e);
  EXPECT_EQ(top.branchPages, stats.branchPages);
  EXPECT_EQ(top.leafPages, stats.leafPages);
  EXPECT_EQ(top.overflowPages, stats.overflowPages);
  EXPECT_EQ(top.pairs, stats.pairs);
  EXPECT_EQ(top.keyBytes, stats.keyBytes);
  EXPECT_EQ(top.valueBytes, stats.valueBytes);
  EXPECT_EQ(top.depth, stats.depth);
  EXPECT_EQ(top.buckets, stats.inlineBuckets + stats.pagedBuckets);
  EXPECT_EQ(top.pages(), checked.reachable.size() - stats.metaPages - stats.freelistPages);
  // The top-level buckets and the top level's own tree share out the pages exactly.
  Kinds sum = kindsOf(tx, checked, {static_cast<vorp::BucketImpl*>(tx.Root())->header().root});
  uint64_t pairs = 0;
  for (const Seen& b : all) {
    if (b.path.empty() || b.path.find('/', 1) != std::string::npos) continue;
    const SubtreeSize s = tx.Measure(b.bucket).first;
    sum.branch += s.branchPages;
    sum.leaf += s.leafPages;
    sum.overflow += s.overflowPages;
    pairs += s.pairs;
  }
  EXPECT_EQ(sum, kindsOf(top));
  EXPECT_EQ(pairs, top.pairs);
  ASSERT_FALSE(tx.Rollback());
}

INSTANTIATE_TEST_SUITE_P(Files, Sizes, ::testing::ValuesIn(kShapes), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (c == ' ') c = '_';
  return n;
});

class SizesWriter : public WriteFixture {};

TEST_F(SizesWriter, RefuseAWriteTransaction) {
  auto [tx, err] = db->Begin(true);
  ASSERT_FALSE(err);
  auto [size, e] = tx->Measure(tx->Root());
  EXPECT_EQ(e.kind(), vorp::ErrorKind::invalidArgument);
  EXPECT_EQ(size.pages(), 0u);
  ASSERT_FALSE(tx->Rollback());
  vorp::SizeWalk closed(*tx, nullptr);
  EXPECT_TRUE(closed.Done());
  EXPECT_TRUE(closed.Err().is(vorp::ErrTxClosed));
}

// On every damaged shape the walk of the sizes ends with an error of its own or, where the
// damage is nothing it reads, with sizes; it never stops the program.
TEST(SizesOnDamage, EndWithAnError) {
  const std::vector<std::pair<const char*, std::string>> expected = {
      {"bucket inside itself", "page 4: multiple references"},
      {"bucket containing its parent", "page 3: multiple references"},
      {"root beyond the end", "page 956301312 lies outside the file"},
      {"root beyond the end below the mark", "page 7 lies outside the file"},
      {"shared subtree", "page 4: multiple references"},
      {"bucket not found by its name", ""},
      {"bucket value too short", "page 3: bucket value of 2 bytes is too short"},
      {"pair at the top level", ""},
  };
  const std::vector<DamagedShape> files = damagedShapes();
  ASSERT_EQ(files.size(), expected.size());
  for (size_t i = 0; i < files.size(); i++) {
    SCOPED_TRACE(files[i].name);
    ASSERT_STREQ(files[i].name, expected[i].first);
    ImageDb db(files[i].file, false);
    ASSERT_TRUE(db.tx);
    auto [size, err] = db.tx->Measure(nullptr);
    EXPECT_EQ(err.message(), expected[i].second);
    if (err) {
      EXPECT_EQ(err.kind(), vorp::ErrorKind::corruption);
    }
  }
}

// A tree whose branch names itself ends as a page reached twice, and an element outside
// its page is named, before anything is read from it.
TEST(SizesOnDamage, CyclesAndElementsOutside) {
  FileBuilder cycle = FileBuilder::standard(4096, 5);
  cycle.leaf(3, {{1, "a", bucketValue(4)}});
  cycle.branch(4, {{"a", 4}});
  ImageDb c(cycle, false);
  ASSERT_TRUE(c.tx);
  EXPECT_EQ(c.tx->Measure(nullptr).second.message(), "page 4: multiple references");

  // 200 levels of one page each whose last names the first again: found past the point
  // where the walk's page set turns from a list into bits.
  constexpr uint64_t levels = 200, first = 3;
  FileBuilder chain = FileBuilder::standard(1024, first + levels + 1);
  chain.leaf(first, {{1, "0", bucketValue(first + 1)}});
  for (uint64_t i = 1; i < levels; i++)
    chain.leaf(first + i, {{1, "b", bucketValue(first + i + 1)}});
  chain.leaf(first + levels, {{1, "back", bucketValue(first + 1)}});
  ImageDb d(chain, false);
  ASSERT_TRUE(d.tx);
  EXPECT_EQ(d.tx->Measure(nullptr).second.message(),
            "page " + std::to_string(first + 1) + ": multiple references");
}

}  // namespace
}  // namespace vorp_test
