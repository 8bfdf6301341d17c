#include "vorp/leaf.h"

#include <gtest/gtest.h>

#include "tests/vorp/read_fixture.h"
#include "vorp/fatal.h"
#include "vorp/tx.h"

namespace vorp_test {
namespace {

// Each leaf as its entries: "key=value", or "key/" for a sub-bucket.
using Leaves = std::vector<std::vector<std::string>>;

Leaves leaves(const vorp::Bucket& b) {
  Leaves out;
  vorp::LeafCursor c(&b);
  for (auto leaf = c.First(); leaf; leaf = c.Next()) {
    std::vector<std::string> entries;
    size_t buckets = 0;
    for (size_t i = 0; i < leaf->size(); ++i) {
      EXPECT_EQ(leaf->isBucket(i), leaf->value(i).absent());
      buckets += leaf->isBucket(i);
      entries.push_back(leaf->key(i).str() + (leaf->isBucket(i) ? "/" : "=" + leaf->value(i).str()));
    }
    EXPECT_EQ(leaf->bucketCount(), buckets);
    out.push_back(entries);
  }
  EXPECT_FALSE(c.Next());
  return out;
}

TEST(LeafCursor, VisitsEveryLeafWithEntriesInKeyOrder) {
  FileBuilder emptyMiddle = FileBuilder::standard(4096, 8);
  emptyMiddle.branch(3, {{"a", 4}, {"m", 5}, {"n", 6}, {"z", 7}});
  emptyMiddle.leaf(4, {{0, "a", "1"}, {vorp::bucketLeafFlag, "b", inlineBucketValue({{0, "x", "y"}})}})
      .leaf(5, {})
      .leaf(6, {{0, "n", "2"}})
      .leaf(7, {});
  FileBuilder rootOnly = FileBuilder::standard(4096, 4);
  rootOnly.leaf(3, {{0, "k", ""}});
  const struct {
    const char* name;
    FileBuilder image;
    Leaves want;
  } cases[] = {
      {"branch over three leaves", FileBuilder::branchOverLeaves(), {{"b=B", "c=C"}, {"d=D"}, {"f=F", "g=G"}}},
      {"empty leaves skipped, sub-buckets marked", emptyMiddle, {{"a=1", "b/"}, {"n=2"}}},
      {"a root leaf", rootOnly, {{"k="}}},
      {"no entries", FileBuilder::standard(4096, 4), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool writable : {false, true}) {
      ImageDb db(c.image, writable);
      EXPECT_EQ(leaves(db.tx->root()), c.want);
    }
  }
}

TEST(LeafCursor, ReadsInlineBucketsAndAWritersNodes) {
  FileBuilder b = FileBuilder::standard(4096, 4);
  b.leaf(3, {{vorp::bucketLeafFlag, "in", inlineBucketValue({{0, "p", "q"}, {0, "r", "s"}})}});
  ImageDb db(b, true);
  vorp::Bucket* in = db.tx->root().Nested(B("in"));
  ASSERT_TRUE(in);
  EXPECT_EQ(leaves(*in), (Leaves{{"p=q", "r=s"}}));
  ASSERT_FALSE(in->Put(B("pp"), B("new")));
  EXPECT_EQ(leaves(*in), (Leaves{{"p=q", "pp=new", "r=s"}}));
}

TEST(LeafCursorDeathTest, StopsOnATreeThatReachesALeafTwice) {
  FileBuilder b = FileBuilder::standard(4096, 5);
  b.branch(3, {{"a", 4}, {"b", 4}, {"c", 4}, {"d", 4}, {"e", 4}, {"f", 4}, {"g", 4}, {"h", 4}});
  b.leaf(4, {{0, "a", "1"}});
  ImageDb db(b, false);
  EXPECT_EXIT(leaves(db.tx->root()), ::testing::ExitedWithCode(vorp::kFatalExitStatus),
              "reaches more leaves");
}

// A leaf whose count claims more entries than its page holds: the count of sub-buckets
// reads no flag past the page, it stops.
TEST(LeafCursorDeathTest, StopsOnALeafThatClaimsMoreEntriesThanItsPageHolds) {
  FileBuilder b = FileBuilder::standard(4096, 5);
  b.branch(3, {{"a", 4}});
  b.leaf(4, {{0, "a", "1"}});
  b.poke(4 * 4096 + 10, std::string("\xFF\x7F", 2));  // count 32767
  ImageDb db(b, false);
  EXPECT_EXIT(
      {
        vorp::LeafCursor c(&db.tx->root());
        auto leaf = c.First();
        if (leaf) (void)leaf->bucketCount();
      },
      ::testing::ExitedWithCode(vorp::kFatalExitStatus), "element");
}

}  // namespace
}  // namespace vorp_test
