// Cursor::PairRun and Cursor::Skip: the pairs around a cursor as one block of the page.
#include <gtest/gtest.h>

#include "tests/vorp/read_fixture.h"
#include "vorp/fatal.h"
#include "vorp/vorp.h"

namespace vorp_test {
namespace {

// Offset of field at (4: pos, 8: key size, 12: value size) of element i of page id.
size_t field(uint64_t id, size_t i, size_t at) { return id * 4096 + 16 + 16 * i + at; }

// The run at key, both ways: "<entries>:<bytes>" each, "-" for none.
struct Runs {
  std::string forward, back;
};

std::string describe(const vorp::Cursor::Run& r) {
  return r.entries ? std::to_string(r.entries) + ":" + r.bytes.str() : "-";
}

Runs runsAt(vorp::Bucket& b, const char* key) {
  vorp::Cursor c = b.Cursor();
  EXPECT_EQ(c.Seek(B(key)).first.str(), key);
  return {describe(c.PairRun()), describe(c.PairRun(true))};
}

FileBuilder oneLeaf(const std::vector<LeafEntry>& entries) {
  FileBuilder b = FileBuilder::standard(4096, 4);
  b.leaf(3, entries);
  return b;
}

const std::vector<LeafEntry> kMixed = {
    {0, "a", "1"},
    {0, "b", "22"},
    {vorp::bucketLeafFlag, "bb", inlineBucketValue({{0, "x", "y"}})},
    {0, "c", "333"},
    {0, "d", ""}};

TEST(PairRun, FollowsTheLayoutToASubBucketOrTheLeafsEnd) {
  const struct {
    const char* name;
    FileBuilder image;
    const char* key;
    Runs want;
  } cases[] = {
      {"first pair", oneLeaf(kMixed), "a", {"2:a1b22", "1:a1"}},
      {"up to a sub-bucket", oneLeaf(kMixed), "b", {"1:b22", "2:a1b22"}},
      {"a sub-bucket has none", oneLeaf(kMixed), "bb", {"-", "-"}},
      {"down to a sub-bucket", oneLeaf(kMixed), "c", {"2:c333d", "1:c333"}},
      {"an empty value at the end", oneLeaf(kMixed), "d", {"1:d", "2:c333d"}},
      // Runs stay inside one leaf: leaves 4 (b, c), 5 (d), 6 (f, g).
      {"the end of a leaf", FileBuilder::branchOverLeaves(), "c", {"1:cC", "2:bBcC"}},
      {"a leaf of one", FileBuilder::branchOverLeaves(), "d", {"1:dD", "1:dD"}},
      {"the start of a leaf", FileBuilder::branchOverLeaves(), "f", {"2:fFgG", "1:fF"}},
      // A page whose elements do not lay their data back to back: the run stops at the break.
      {"a value cut short", oneLeaf(kMixed).poke32(field(3, 1, 12), 1), "a", {"2:a1b2", "1:a1"}},
      {"after the cut", oneLeaf(kMixed).poke32(field(3, 1, 12), 1), "b", {"1:b2", "2:a1b2"}},
      {"a key moved",
       oneLeaf({{0, "a", "1"}, {0, "b", "2"}, {0, "c", "3"}}).poke32(field(3, 2, 4), 2 * 16 + 5),
       "b",
       {"1:b2", "2:a1b2"}},
      // Data past the page's end is never part of a run.
      {"data past the page",
       oneLeaf(kMixed).poke32(field(3, 4, 12), 5000),
       "c",
       {"1:c333", "1:c333"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool writable : {false, true}) {
      ImageDb db(c.image, writable);
      const Runs got = runsAt(db.tx->root(), c.key);
      EXPECT_EQ(got.forward, c.want.forward);
      EXPECT_EQ(got.back, c.want.back);
    }
  }
}

TEST(PairRun, SkipMovesInsideTheLeafAndTheWalkGoesOn) {
  ImageDb db(oneLeaf(kMixed), false);
  vorp::Cursor c = static_cast<vorp::Bucket&>(db.tx->root()).Cursor();
  EXPECT_EQ(c.First().first.str(), "a");
  auto [k, v] = c.Skip(1);
  EXPECT_EQ(k.str() + "=" + v.str(), "b=22");
  EXPECT_EQ(c.Next().first.str(), "bb");
  EXPECT_EQ(c.Next().first.str(), "c");
  EXPECT_EQ(c.Skip(0).first.str(), "c");
  EXPECT_EQ(c.Last().first.str(), "d");
  EXPECT_EQ(c.Skip(1, true).first.str(), "c");
  EXPECT_EQ(c.Prev().first.str(), "bb");
  // A sub-bucket reached comes with an absent value, as from Next.
  EXPECT_EQ(c.First().first.str(), "a");
  EXPECT_TRUE(c.Skip(2).second.absent());
}

TEST(PairRun, ReadsAnInlineBucketButNotAWritersNode) {
  ImageDb db(
      oneLeaf({{vorp::bucketLeafFlag, "in", inlineBucketValue({{0, "p", "q"}, {0, "r", "s"}})}}),
      true);
  vorp::Bucket* in = db.tx->root().Nested(B("in"));
  ASSERT_TRUE(in);
  EXPECT_EQ(runsAt(*in, "r").back, "2:pqrs");
  ASSERT_FALSE(in->Put(B("pp"), B("new")));
  vorp::Cursor c = in->Cursor();
  EXPECT_EQ(c.First().first.str(), "p");
  EXPECT_EQ(c.PairRun().entries, 0u);
  EXPECT_EQ(c.PairRun(true).entries, 0u);
}

TEST(PairRunDeathTest, SkipBeyondTheLeafStops) {
  ImageDb db(FileBuilder::branchOverLeaves(), false);
  vorp::Cursor c = static_cast<vorp::Bucket&>(db.tx->root()).Cursor();
  c.First();
  const auto stops = ::testing::ExitedWithCode(vorp::kFatalExitStatus);
  EXPECT_EXIT(c.Skip(2), stops, "skip: beyond the cursor's leaf");
  EXPECT_EXIT(c.Skip(1, true), stops, "skip: beyond the cursor's leaf");
}

}  // namespace
}  // namespace vorp_test
