/*
 * Builds small database images page by page, opens each through a read or write transaction, and
 * checks how buckets are read from them. Most tests share one sample image, which mixes plain
 * pairs, a bucket stored inside its parent's value and a bucket with pages of its own. Lookups and
 * walks start at the transaction's root bucket and go down through nested handles. Images with
 * damaged or circular bucket values check that the process stops with a message instead of reading
 * on.
 */
#include "bucket.h"

#include <gtest/gtest.h>

#include "tests/vorp/read_fixture.h"
#include "db.h"
#include "vorp/fatal.h"
#include "tx.h"
#include "internals.h"

namespace vorp_test {
namespace {

using vorp::BucketImpl;
using vorp::Bytes;
using vorp::Error;

// EXPECT_EXIT runs its statement in a child process, so a test can go on using the same database
// after a check that ends in an exit.
const auto stops = ::testing::ExitedWithCode(vorp::kFatalExitStatus);
const std::string bigValue(10000, 'v');

// Root leaf (page 3): "empty" -> "", "inline" -> inline bucket {a, c}, "pair" -> "v",
// "paged" -> bucket with root page 4. Page 4 (three pages long): "deep" -> inline bucket
// {k}, "x" -> "X", "y" -> a 10000-byte value. pgid 7.
FileBuilder sampleFile() {
  // The mark of 7 is the first page past the image: page 4 with its two overflow pages takes up 4,
  // 5 and 6.
  FileBuilder b = FileBuilder::standard(4096, 7);
  b.leaf(3, {{0, "empty", ""},
             {1, "inline", inlineBucketValue({{0, "a", "A"}, {0, "c", "C"}})},
             {1, "paged", bucketValue(4)},
             {0, "pair", "v"}});
  // The 10000-byte value alone exceeds two pages (8192 bytes), so the leaf needs an overflow of 2,
  // which gives 12288 bytes.
  b.leaf(4, {{1, "deep", inlineBucketValue({{0, "k", "K"}})}, {0, "x", "X"}, {0, "y", bigValue}}, 2);
  return b;
}

std::vector<std::pair<std::string, std::string>> entries(const BucketImpl& b) {
  std::vector<std::pair<std::string, std::string>> out;
  EXPECT_FALSE(b.ForEach([&](Bytes k, Bytes v) {
    // ForEach passes a nested bucket with an absent value, while an empty pair has a present value
    // of size 0; the marker keeps the two apart in the expected lists.
    out.emplace_back(k.str(), v.present() ? v.str() : "<bucket>");
    return Error();
  }));
  return out;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(BucketRead, GetAndNestedTellPairsFromBuckets) {
  for (bool writable : {false, true}) {
    ImageDb db(sampleFile(), writable);
    BucketImpl& root = db.tx->root();
    EXPECT_EQ(root.Get(B("pair")).str(), "v");
    Bytes empty = root.Get(B("empty"));
    EXPECT_TRUE(empty.present());
    EXPECT_EQ(empty.size(), 0u);
    // "pai" and "pairs" are near misses of a stored key, so a lookup that settled for the closest
    // key would fail here.
    for (const char* absent : {"inline", "paged", "missing", "pai", "pairs", ""}) EXPECT_TRUE(root.Get(B(absent)).absent()) << absent;
    for (const char* none : {"pair", "empty", "missing", "in"}) EXPECT_EQ(root.Nested(B(none)), nullptr) << none;
  }
}

TEST(BucketRead, InlineAndPagedBucketsAndAnOverflowValue) {
  for (bool writable : {false, true}) {
    ImageDb db(sampleFile(), writable);
    BucketImpl* inl = db.tx->Bucket(B("inline"));
    ASSERT_NE(inl, nullptr);
    // Root 0 marks an inline bucket, whose page lies in the parent's value right after the bucket
    // header. A bucket with a root page, such as "paged" below, has no such embedded page.
    EXPECT_EQ(inl->header().root, 0u);
    ASSERT_TRUE(inl->page());
    EXPECT_EQ(inl->page().count(), 2);
    EXPECT_EQ(entries(*inl), (Entries{{"a", "A"}, {"c", "C"}}));
    EXPECT_EQ(inl->Get(B("c")).str(), "C");

    BucketImpl* paged = db.tx->Bucket(B("paged"));
    ASSERT_NE(paged, nullptr);
    EXPECT_EQ(paged->header().root, 4u);
    EXPECT_FALSE(paged->page());
    EXPECT_EQ(paged->Get(B("y")).str(), bigValue);
    EXPECT_EQ(entries(*paged), (Entries{{"deep", "<bucket>"}, {"x", "X"}, {"y", bigValue}}));
    BucketImpl* deep = paged->Nested(B("deep"));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->Get(B("k")).str(), "K");
    EXPECT_EQ(
        entries(db.tx->root()),
        (Entries{{"empty", ""}, {"inline", "<bucket>"}, {"paged", "<bucket>"}, {"pair", "v"}}));
  }
}

TEST(BucketRead, ForEachStopsAtTheFirstError) {
  FileBuilder b = FileBuilder::standard(4096, 4);
  b.leaf(3, {{0, "a", "1"}, {1, "b", inlineBucketValue({})}, {0, "c", "3"}});
  ImageDb db(b, false);
  Error stop = Error::make("stop");
  std::vector<std::string> seen;
  EXPECT_EQ(db.tx->root().ForEach([&](Bytes k, Bytes v) {
    seen.push_back(k.str());
    return v.absent() ? stop : Error();
  }),
            stop);
  // "b" is the entry that returned the error, so it is seen, but "c" must not be.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));

  // TxImpl.ForEach passes every top-level entry, with the bucket TxImpl.Bucket gives for it.
  std::vector<std::pair<std::string, bool>> names;
  EXPECT_FALSE(db.tx->ForEach([&](Bytes name, BucketImpl* bucket) {
    names.emplace_back(name.str(), bucket != nullptr);
    return Error();
  }));
  EXPECT_EQ(names, (std::vector<std::pair<std::string, bool>>{{"a", false}, {"b", true}, {"c", false}}));

  // A new, empty bucket: an embedded page of 16 bytes, nothing to visit.
  BucketImpl* empty = db.tx->Bucket(B("b"));
  EXPECT_EQ(empty->page().len(), 16u);
  EXPECT_EQ(empty->page().count(), 0);
  EXPECT_TRUE(entries(*empty).empty());
}

TEST(BucketRead, WritersCacheHandlesReadersMakeNewOnes) {
  ImageDb w(sampleFile(), true);
  BucketImpl* a = w.tx->Bucket(B("inline"));
  EXPECT_EQ(w.tx->Bucket(B("inline")), a);
  EXPECT_EQ(w.tx->root().children().size(), 1u);

  ImageDb r(sampleFile(), false);
  BucketImpl* one = r.tx->Bucket(B("inline"));
  BucketImpl* two = r.tx->Bucket(B("inline"));
  EXPECT_NE(one, two);
  // The two handles are separate objects, but both read the same embedded page in place, so
  // nothing was copied.
  EXPECT_EQ(one->page().data(), two->page().data());
  EXPECT_TRUE(r.tx->root().children().empty());
}

// The value of "inline" lies at page offset 16 + 4 * 16 + 5 + 6 = 91, an odd address.
TEST(BucketRead, UnalignedValueIsUsedInPlaceUnlessLoadsAreBroken) {
  // This must be a reader: a writer would return its cached first handle, and the changed flag
  // would have no effect on the second call.
  ImageDb db(sampleFile(), false);
  const uint8_t* map = db.opened.db->mapping().data();
  auto inMap = [&](const uint8_t* p) { return p >= map && p < map + db.opened.db->mapSize(); };
  ASSERT_FALSE(vorp::brokenUnaligned);
  BucketImpl* inPlace = db.tx->Bucket(B("inline"));
  EXPECT_TRUE(inMap(inPlace->page().data()));
  // The 16-byte bucket header comes before the embedded page, which therefore starts at offset 91
  // + 16 = 107 of page 3, still odd.
  EXPECT_NE(reinterpret_cast<uintptr_t>(inPlace->page().data()) % 2, 0u);

  vorp::brokenUnaligned = true;
  BucketImpl* copied = db.tx->Bucket(B("inline"));
  // The flag is global, so it is put back right after the one call that needs it, before any
  // check.
  vorp::brokenUnaligned = false;
  EXPECT_FALSE(inMap(copied->page().data()));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copied->page().data()) % 4, 0u);
  EXPECT_EQ(entries(*copied), (Entries{{"a", "A"}, {"c", "C"}}));
}

TEST(BucketRead, ForEachPageNodeVisitsTheBucketsOwnPagesParentsFirst) {
  ImageDb db(FileBuilder::branchOverLeaves(), false);
  std::vector<std::pair<vorp::pgid, int>> visits;
  db.tx->root().forEachPageNode([&](vorp::Page p, vorp::Node* n, int depth) {
    // A reader has no nodes in memory, so each visit gets the page and a null node.
    EXPECT_EQ(n, nullptr);
    visits.emplace_back(p.id(), depth);
  });
  EXPECT_EQ(visits, (std::vector<std::pair<vorp::pgid, int>>{{3, 0}, {4, 1}, {5, 1}, {6, 1}}));
}

TEST(BucketRead, EndedTransaction) {
  ImageDb db(sampleFile(), false);
  BucketImpl& root = db.tx->root();
  ASSERT_FALSE(db.tx->Rollback());
  EXPECT_EQ(root.ForEach([](Bytes, Bytes) { return Error(); }), vorp::ErrTxClosed);
  // Get has no error in its result, so a closed transaction stops the process here, where ForEach
  // can return ErrTxClosed.
  EXPECT_EXIT(root.Get(B("pair")), stops, "^assertion failed: tx closed\n$");
}

TEST(BucketReadDeathTest, MisuseAndDamageStop) {
  ImageDb db(sampleFile(), false);
  BucketImpl* inl = db.tx->Bucket(B("inline"));
  EXPECT_EXIT(inl->pageNode(5), stops, "^inline bucket non-zero page access\\(2\\): 5 != 0\n$");
  EXPECT_EXIT(db.tx->root().node(3, nullptr), stops, "^assertion failed: nodes map expected\n$");

  FileBuilder b = FileBuilder::standard(4096, 4);
  // The 20 zero bytes hold a full 16-byte header with root 0, meaning inline, but leave only 4
  // bytes for a page header of 16. The 10-byte value is too short even for the bucket header.
  b.leaf(3, {{1, "noheader", std::string(20, '\0')}, {1, "short", "0123456789"}});
  ImageDb bad(b, false);
  EXPECT_EXIT(bad.tx->Bucket(B("short")), stops, "bucket value of 10 bytes is shorter than its header");
  EXPECT_EXIT(bad.tx->Bucket(B("noheader")), stops, "inline bucket value of 20 bytes has no page header");
}

TEST(BucketReadDeathTest, BucketNestedInsideItselfStops) {
  // "self" names the root bucket's own page; "loop" leads to page 4, whose "back" names 4.
  FileBuilder b = FileBuilder::standard(4096, 5);
  b.leaf(3, {{1, "loop", bucketValue(4)}, {1, "self", bucketValue(3)}});
  b.leaf(4, {{1, "back", bucketValue(4)}, {0, "k", "v"}});
  for (bool writable : {false, true}) {
    ImageDb db(b, writable);
    EXPECT_EXIT(db.tx->Bucket(B("self")), stops, "page 3: bucket nested inside itself");
    // Opening "loop" is valid, since page 4 is not yet among the buckets above it; only "back",
    // opened from inside page 4, closes the circle.
    BucketImpl* loop = db.tx->Bucket(B("loop"));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->Get(B("k")).str(), "v");
    EXPECT_EXIT(loop->Nested(B("back")), stops, "page 4: bucket nested inside itself");
  }
}

}  // namespace
}  // namespace vorp_test
