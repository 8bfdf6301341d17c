// Every walk of nested buckets over small damaged files — a bucket inside itself, a root
// beyond the end of the file, two buckets sharing a tree, a bucket a seek cannot find by
// its name — and over 10,000 valid levels: the check reports each damage, the bucket walk,
// the statistics and the compacted copy end with an error or the engine's stop, and no walk
// grows the C++ stack with the nesting.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/vorp/damaged_shapes.h"
#include "tests/vorp/db_content.h"
#include "tests/vorp/read_fixture.h"

namespace vorp_test {
namespace {

using vorp::BucketWalk;
using vorp::Error;

const auto stops = ::testing::ExitedWithCode(vorp::kFatalExitStatus);

// The walk of the top level to its end: its steps (+key, -key, key=value, ?key for a bucket
// its name does not open) and its error.
struct Walked {
  std::string steps;
  std::string err;
  vorp::ErrorKind kind = vorp::ErrorKind::none;
};
Walked walkAll(vorp::Tx& tx, vorp::Bucket* from = nullptr,
               BucketWalk::Open open = BucketWalk::Open::fromEntry) {
  Walked w;
  BucketWalk walk(tx, from, open);
  for (BucketWalk::Step s; (s = walk.Next()) != BucketWalk::Step::End;) {
    if (s == BucketWalk::Step::Enter) w.steps += "+" + walk.Key().str() + " ";
    if (s == BucketWalk::Step::Leave) w.steps += "-" + walk.Key().str() + " ";
    if (s == BucketWalk::Step::Pair) w.steps += walk.Key().str() + "=" + walk.Value().str() + " ";
    if (s == BucketWalk::Step::Unopened) w.steps += "?" + walk.Key().str() + " ";
  }
  w.err = walk.Err().message();
  w.kind = walk.Err().kind();
  return w;
}

std::pair<int64_t, Error> compact(vorp::TxImpl& tx) {
  return tx.CompactTo([](const uint8_t*, size_t, int64_t) { return Error(); });
}

// What each walk gives on each shape of damagedShapes(), in its order.
struct Expected {
  const char* name;
  std::vector<std::string> findings;
  std::string walkError;
  std::string statsStop;     // empty: the statistics come back
  std::string compactError;  // returned by the copy
  std::string compactStop;   // or the engine's stop
};

const std::vector<Expected> expected = {
    {"bucket inside itself", {"page 4: bucket nested inside itself"}, "page 4: bucket nested inside itself",
     "page 4: multiple references", "page 4: bucket nested inside itself", ""},
    {"bucket containing its parent", {"page 3: bucket nested inside itself"}, "page 3: bucket nested inside itself",
     "page 3: multiple references", "page 3: bucket nested inside itself", ""},
    {"root beyond the end", {"page 956301312: out of bounds: 5"}, "page 956301312: beyond the end of the file",
     "page 956301312 lies outside the file", "page 956301312: beyond the end of the file", ""},
    {"root beyond the end below the mark",
     {"page 7: beyond the end of the file", "pages 5\u20138: beyond the end of the file"},
     "page 7: beyond the end of the file", "page 7 lies outside the file", "page 7: beyond the end of the file", ""},
    {"shared subtree", {"page 4: multiple references"}, "page 4: multiple references", "page 4: multiple references",
     "page 4: multiple references", ""},
    {"bucket not found by its name",
     {"page 3: bucket not found by its name", "page 3: keys out of order", "page 3: bucket not found by its name"},
     "page 3: keys out of order", "", "page 3: keys out of order", ""},
    {"bucket value too short", {"page 3: bucket value of 2 bytes is too short"},
     "page 3: bucket value of 2 bytes is too short", "", "", "page 3: bucket value too short"},
    {"pair at the top level", {"page 3: a pair at the top level"}, "page 3: a pair at the top level", "", "", ""},
};

TEST(NestingDeathTest, EveryWalkEndsOnDamage) {
  const std::vector<DamagedShape> files = damagedShapes();
  ASSERT_EQ(files.size(), expected.size());
  for (size_t i = 0; i < files.size(); i++) {
    const Expected& s = expected[i];
    SCOPED_TRACE(s.name);
    ASSERT_STREQ(files[i].name, s.name);
    ImageDb db(files[i].file, false);
    ASSERT_TRUE(db.tx);
    EXPECT_EQ(checkFindings(*db.tx), s.findings);
    const Walked w = walkAll(*db.tx);
    EXPECT_EQ(w.err, s.walkError);
    // Damage is corruption to every caller, whatever the text says.
    if (!w.err.empty()) {
      EXPECT_EQ(w.kind, vorp::ErrorKind::corruption);
    }
    if (s.statsStop.empty()) {
      (void)db.tx->Stats();
    } else {
      EXPECT_EXIT(db.tx->Stats(), stops, s.statsStop);
    }
    if (s.compactStop.empty()) {
      EXPECT_EQ(compact(*db.tx).second.message(), s.compactError);
    } else {
      EXPECT_EXIT(compact(*db.tx), stops, s.compactStop);
    }
  }
}

// The walk by name on the same shapes shows what lookups show: the engine's own stops where
// a lookup stops, a bucket its name does not open passed over, a pair at the top level as it
// is, and a second meeting with a bucket's pages an error naming the bucket.
TEST(NestingDeathTest, WalkByNameShowsWhatLookupsShow) {
  struct ByName {
    const char* name;
    std::string steps;  // or, after "stop: ", the engine's stop
    std::string err;
  };
  const std::vector<ByName> want = {
      {"bucket inside itself", "stop: page 4: bucket nested inside itself", ""},
      {"bucket containing its parent", "stop: page 3: bucket nested inside itself", ""},
      {"root beyond the end", "stop: page 956301312 lies outside the file", ""},
      {"root beyond the end below the mark", "stop: page 7 lies outside the file", ""},
      {"shared subtree", "+a k=v -a ",
       "damaged file: bucket \"b\" shares its pages with another bucket"},
      {"bucket not found by its name", "?b ?a ", ""},
      {"bucket value too short", "stop: bucket value of 2 bytes is shorter than its header", ""},
      {"pair at the top level", "a=1 ", ""},
  };
  const std::vector<DamagedShape> files = damagedShapes();
  ASSERT_EQ(files.size(), want.size());
  for (size_t i = 0; i < files.size(); i++) {
    SCOPED_TRACE(want[i].name);
    ASSERT_STREQ(files[i].name, want[i].name);
    ImageDb db(files[i].file, false);
    ASSERT_TRUE(db.tx);
    const std::string& steps = want[i].steps;
    if (steps.rfind("stop: ", 0) == 0) {
      EXPECT_EXIT(walkAll(*db.tx, nullptr, BucketWalk::Open::byName), stops, steps.substr(6));
      continue;
    }
    const Walked w = walkAll(*db.tx, nullptr, BucketWalk::Open::byName);
    EXPECT_EQ(w.steps, steps);
    EXPECT_EQ(w.err, want[i].err);
    if (!w.err.empty()) {
      EXPECT_EQ(w.kind, vorp::ErrorKind::corruption);
    }
  }
}

// A path of names, and the walk by name of a sound file: the same entries in the same order
// as the walk from the entries, from the top level or from a bucket, whose pages count as met.
TEST(Nesting, PathsAndWalksByName) {
  FileBuilder b = FileBuilder::standard(4096, 6);
  b.leaf(3, {{1, "a", bucketValue(4)}, {1, "z", bucketValue(5)}});
  b.leaf(4, {{1, "b", inlineBucketValue({{0, "x", "y"}})}, {0, "k", "v"}});
  b.leaf(5, {{0, "q", "r"}});
  ImageDb db(b, false);
  ASSERT_TRUE(db.tx);
  vorp::Tx& tx = *db.tx;
  for (BucketWalk::Open open : {BucketWalk::Open::fromEntry, BucketWalk::Open::byName}) {
    const Walked w = walkAll(tx, nullptr, open);
    EXPECT_EQ(w.steps, "+a +b x=y -b k=v -a +z q=r -z ");
    EXPECT_EQ(w.err, "");
  }

  const std::vector<std::string> names = {"a", "b", "x"};
  std::vector<vorp::Bucket*> way;
  const vorp::PathWalk toB = vorp::WalkPath(tx, std::span(names).first(2), &way);
  ASSERT_NE(toB.bucket, nullptr);
  EXPECT_EQ(toB.reached, toB.bucket);
  EXPECT_EQ(toB.bucket->Get(B("x")).str(), "y");
  ASSERT_EQ(way.size(), 3u);
  EXPECT_EQ(way[0], tx.Root());
  EXPECT_EQ(way[2], toB.bucket);
  EXPECT_EQ(walkAll(tx, toB.bucket, BucketWalk::Open::byName).steps, "x=y ");
  // "x" is a pair: the walk stops short of it, in the bucket that holds it.
  const vorp::PathWalk toX = vorp::WalkPath(tx, names);
  EXPECT_EQ(toX.bucket, nullptr);
  EXPECT_EQ(toX.missing, 2u);
  EXPECT_EQ(toX.reached->Get(B("x")).str(), "y");
  const vorp::PathWalk none = vorp::WalkPath(tx.Root(), std::vector<std::string>{"nowhere"});
  EXPECT_EQ(none.bucket, nullptr);
  EXPECT_EQ(none.reached, tx.Root());
  EXPECT_EQ(none.missing, 0u);
  EXPECT_EQ(vorp::WalkPath(toB.bucket, {}).bucket, toB.bucket);

  // The guard by itself: a bucket's pages met a second time, under any name.
  vorp::SeenBuckets seen;
  vorp::Bucket* z = tx.Bucket(B("z"));
  EXPECT_FALSE(seen.Visit(*z, B("z")));
  EXPECT_EQ(seen.Visit(*tx.Bucket(B("z")), B("z\n")).message(),
            "damaged file: bucket \"z\\n\" shares its pages with another bucket");
  EXPECT_FALSE(seen.Visit(nullptr, B("empty")));
  EXPECT_FALSE(seen.Visit(nullptr, B("empty")));
}

// A bucket walk from a bucket inside the file: its entries at level 0, and a bucket below it
// that names one of the buckets it lies in is the cycle it is.
TEST(Nesting, WalkFromABucket) {
  FileBuilder b = FileBuilder::standard(4096, 6);
  b.leaf(3, {{1, "a", bucketValue(4)}});
  b.leaf(4, {{1, "b", bucketValue(5)}, {0, "k", "v"}});
  b.leaf(5, {{1, "back", bucketValue(4)}, {1, "in", inlineBucketValue({{0, "x", "y"}})}});
  ImageDb db(b, false);
  vorp::Bucket* inner = db.tx->Bucket(vorp::Bytes::of("a"))->Nested(vorp::Bytes::of("b"));
  ASSERT_NE(inner, nullptr);
  Walked w = walkAll(*db.tx, inner);
  EXPECT_EQ(w.steps, "");
  EXPECT_EQ(w.err, "page 4: bucket nested inside itself");
  Walked in = walkAll(*db.tx, inner->Nested(vorp::Bytes::of("in")));
  EXPECT_EQ(in.steps, "x=y ");
  EXPECT_EQ(in.err, "");
}

// Opening buckets one by one: a path whose roots were found clean opens again, and a root
// first opened on another path still stops when it comes back on this one. Root page 3
// names p (page 4) and q (page 5); both name r (page 6), which names p again.
TEST(NestingDeathTest, OpenStopsOnACycleAfterCleanPaths) {
  FileBuilder b = FileBuilder::standard(4096, 7);
  b.leaf(3, {{1, "p", bucketValue(4)}, {1, "q", bucketValue(5)}});
  b.leaf(4, {{1, "r", bucketValue(6)}}).leaf(5, {{1, "r", bucketValue(6)}});
  b.leaf(6, {{0, "k", "v"}, {1, "p", bucketValue(4)}});
  ImageDb db(b, false);
  ASSERT_TRUE(db.tx);
  auto open = [&](std::vector<const char*> names) {
    vorp::Bucket* at = db.tx->Bucket(vorp::Bytes::of(names[0]));
    for (size_t i = 1; at && i < names.size(); i++) at = at->Nested(vorp::Bytes::of(names[i]));
    return at;
  };
  for (int i = 0; i < 2; i++) {
    ASSERT_NE(open({"p", "r"}), nullptr);
    ASSERT_NE(open({"q", "r", "p"}), nullptr);
  }
  EXPECT_EQ(open({"q", "r"})->Get(vorp::Bytes::of("k")).str(), "v");
  EXPECT_EXIT(open({"q", "r", "p", "r"}), stops, "page 6: bucket nested inside itself");
  EXPECT_EXIT(open({"p", "r", "p"}), stops, "page 4: bucket nested inside itself");
}

// A fatal stop inside the checker, with a clean-up hook that throws, reaches the reader:
// here an inline bucket whose embedded page is of no tree type stops the cursor over it.
// (Moved from check_test.cpp: a bucket nested inside itself is now a finding.)
TEST(CheckStop, StopInsideTheCheckerReachesTheReader) {
  std::string value = inlineBucketValue({{0, "x", "y"}});
  value[vorp::bucketHeaderSize + 8] = char(vorp::freelistPageFlag);
  FileBuilder b = FileBuilder::standard(4096, 4);
  b.leaf(3, {{vorp::bucketLeafFlag, "in", value}});
  ImageDb db(b, false);
  ASSERT_TRUE(db.tx);
  vorp::setFatalCleanup([] { throw std::runtime_error("stopped"); });
  std::unique_ptr<vorp::CheckQueue> q = db.tx->Check();
  EXPECT_THROW(
      {
        while (q->next()) {
        }
      },
      std::runtime_error);
  vorp::setFatalCleanup(nullptr);
  q.reset();
  EXPECT_FALSE(db.tx->Rollback());
}

// 10,000 levels, one page each, then checked, counted, walked and compacted: the read walks
// keep their levels on the heap.
TEST(DeepNesting, TenThousandLevels) {
  constexpr uint64_t levels = 10000, first = 3;
  FileBuilder b = FileBuilder::standard(1024, first + levels);
  b.leaf(first, {{1, "0", bucketValue(first + 1)}});
  for (uint64_t i = 1; i < levels; i++) b.leaf(first + i, {{0, "a", "v"}, {1, "b", bucketValue(first + i + 1)}});
  b.leaf(first + levels - 1, {{0, "a", "v"}});
  ImageDb db(b, false);
  ASSERT_TRUE(db.tx);
  vorp::TxImpl& tx = *db.tx;
  EXPECT_EQ(checkFindings(tx), std::vector<std::string>());
  vorp::TxStats s = tx.Stats();
  EXPECT_EQ(s.pagedBuckets, levels - 1);
  EXPECT_EQ(s.pairs, levels - 1);
  BucketWalk walk(tx, nullptr);
  size_t deepest = 0, pairs = 0;
  for (BucketWalk::Step st; (st = walk.Next()) != BucketWalk::Step::End;) {
    deepest = std::max(deepest, walk.Depth());
    pairs += st == BucketWalk::Step::Pair;
  }
  EXPECT_FALSE(walk.Err()) << walk.Err().message();
  EXPECT_EQ(deepest, size_t(levels - 1));
  EXPECT_EQ(pairs, size_t(levels - 1));
  auto [n, err] = compact(tx);
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(n, int64_t((first + levels - 1) * 1024));  // the last bucket goes inline
}

}  // namespace
}  // namespace vorp_test
