/*
 * Drives the cursor over small hand-built file images, both through its raw calls and through the
 * bucket's Get, and compares the keys and values it yields with fixed lists. The image used in
 * much of the code is one branch page, 3, over leaf pages 4 (b, c), 5 (d) and 6 (f, g), so moves
 * within a leaf and across leaves both occur. Several tests run on a read-only and a writable
 * transaction, as a writer may read through nodes instead of pages. Later tests damage single
 * fields of the image and expect the process to stop with a given message.
 */
#include "cursor.h"

#include <gtest/gtest.h>

#include "tests/vorp/read_fixture.h"
#include "vorp/fatal.h"
#include "node.h"
#include "tx.h"
#include "internals.h"

namespace vorp_test {
namespace {

// Exit predicate for the death tests: the child process must end with the engine's fatal status,
// so a crash by signal or another exit code fails the test.
const auto stops = ::testing::ExitedWithCode(vorp::kFatalExitStatus);

// Every key First/Next yields, then checks that the end stays the end.
std::vector<std::string> walk(vorp::BucketImpl& b) {
  std::vector<std::string> keys;
  vorp::CursorImpl c = b.Cursor();
  // The loop ends on an absent key, not an absent value, because a sub-bucket comes with an absent
  // value in the middle of a walk.
  for (auto [k, v] = c.First(); k.present(); std::tie(k, v) = c.Next()) keys.push_back(k.str());
  EXPECT_TRUE(c.Next().first.absent());
  EXPECT_TRUE(c.Next().first.absent());
  return keys;
}

// Every key Last/Prev yields, then checks that the start stays the start.
std::vector<std::string> walkBack(vorp::BucketImpl& b) {
  std::vector<std::string> keys;
  vorp::CursorImpl c = b.Cursor();
  for (auto [k, v] = c.Last(); k.present(); std::tie(k, v) = c.Prev()) keys.push_back(k.str());
  EXPECT_TRUE(c.Prev().first.absent());
  return keys;
}

using Keys = std::vector<std::string>;

Keys reversed(Keys k) { return Keys(k.rbegin(), k.rend()); }

TEST(Cursor, FirstAndNextVisitEveryLeafInOrder) {
  for (bool writable : {false, true}) {
    ImageDb db(FileBuilder::branchOverLeaves(), writable);
    EXPECT_EQ(walk(db.tx->root()), (Keys{"b", "c", "d", "f", "g"}));
    vorp::CursorImpl c = db.tx->root().Cursor();
    auto [k, v] = c.First();
    EXPECT_EQ(v.str(), "B");
    EXPECT_EQ(c.Next().second.str(), "C");
  }
}

TEST(Cursor, LastAndPrevVisitEveryLeafInReverse) {
  for (bool writable : {false, true}) {
    ImageDb db(FileBuilder::branchOverLeaves(), writable);
    // The forward walk serves as the reference here; its own order is pinned by literal keys in
    // the test above.
    EXPECT_EQ(walkBack(db.tx->root()), reversed(walk(db.tx->root())));
    vorp::CursorImpl c = db.tx->root().Cursor();
    EXPECT_EQ(c.Last().second.str(), "G");
    EXPECT_EQ(c.Prev().second.str(), "F");
    // Turning round at any point goes back over the same keys.
    EXPECT_EQ(c.Prev().first.str(), "d");
    // d is alone in its leaf, so this step and the two after it each cross a leaf boundary: page 5
    // to 6, back to 5, then to 4.
    EXPECT_EQ(c.Next().first.str(), "f");
    EXPECT_EQ(c.Prev().first.str(), "d");
    EXPECT_EQ(c.Prev().first.str(), "c");
  }
}

TEST(Cursor, SeekGoesOnToTheNextLeafAndBothWaysFromThere) {
  for (bool writable : {false, true}) {
    ImageDb db(FileBuilder::branchOverLeaves(), writable);
    // next and prev are both counted from where Seek lands. For "cc" the search ends past c in
    // page 4, so Seek moves on to d in page 5, from where Next gives f and Prev gives c.
    const struct {
      const char* seek;
      const char* want;  // nullptr: absent
      const char* next;
      const char* prev;
    } cases[] = {
        {"a", "b", "c", nullptr}, {"b", "b", "c", nullptr}, {"cc", "d", "f", "c"}, {"d", "d", "f", "c"},
        {"e", "f", "g", "d"},      {"ff", "g", nullptr, "f"}, {"g", "g", nullptr, "f"},
        // Nothing at or after: Prev gives the last key.
        {"z", nullptr, nullptr, "g"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.seek);
      auto text = [](vorp::Bytes k) { return k.present() ? k.str() : std::string("<absent>"); };
      auto want = [](const char* k) { return k ? std::string(k) : std::string("<absent>"); };
      vorp::CursorImpl cur = db.tx->root().Cursor();
      auto [k, v] = cur.Seek(B(c.seek));
      EXPECT_EQ(text(k), want(c.want));
      // Next runs on a copy, so that Prev below still starts from the place Seek found.
      vorp::CursorImpl ahead = cur;
      if (c.want) {
        // Values in this image are the upper-case form of their keys: 'd' is 100, less 32 is 68,
        // 'D'.
        EXPECT_EQ(v.str(), std::string(1, char(c.want[0] - 32)));
        EXPECT_EQ(text(ahead.Next().first), want(c.next));
      }
      EXPECT_EQ(text(cur.Prev().first), want(c.prev));
    }
  }
}

TEST(Cursor, SeekFindsTheLeafWhereTheKeyBelongs) {
  ImageDb db(FileBuilder::branchOverLeaves(), false);
  const struct {
    const char* seek;
    const char* want;  // nullptr: absent
    // Index of the branch entry the descent takes. A key below the first entry still goes to entry
    // 0, as "a" does.
    size_t branchIndex;
  } cases[] = {
      {"d", "d", 1},  {"a", "b", 0},  {"c", "c", 0},  {"b", "b", 0},  {"cc", nullptr, 0},
      {"e", nullptr, 1}, {"f", "f", 2}, {"ff", "g", 2}, {"z", nullptr, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seek);
    vorp::CursorImpl cur = db.tx->root().Cursor();
    // Unlike Seek, seek stays in the leaf it descended to: "cc" ends past c in page 4 and comes
    // back absent, where Seek would give d.
    vorp::CursorImpl::KeyValue kv = cur.seek(B(c.seek));
    ASSERT_EQ(cur.depth(), 2);
    EXPECT_EQ(cur.level(0).index, c.branchIndex);
    if (c.want) {
      EXPECT_EQ(kv.key.str(), c.want);
      EXPECT_EQ(kv.value.str(), std::string(1, char(c.want[0] - 32)));
    } else {
      EXPECT_TRUE(kv.key.absent());
    }
  }
}

TEST(Cursor, SubBucketsComeWithAbsentValuesPairsWithPresentOnes) {
  FileBuilder b = FileBuilder::standard(4096, 4);
  b.leaf(3, {{0, "e", ""}, {1, "sub", inlineBucketValue({})}, {0, "x", "1"}});
  ImageDb db(b, false);
  vorp::CursorImpl c = db.tx->root().Cursor();
  auto [k0, v0] = c.First();
  EXPECT_EQ(k0.str(), "e");
  // An empty value is present with size 0, which keeps it apart from the absent value that marks a
  // sub-bucket.
  EXPECT_TRUE(v0.present());
  EXPECT_EQ(v0.size(), 0u);
  auto [k1, v1] = c.Next();
  EXPECT_EQ(k1.str(), "sub");
  EXPECT_TRUE(v1.absent());
  // seek gives the raw value and the flags.
  vorp::CursorImpl::KeyValue kv = c.seek(B("sub"));
  EXPECT_EQ(kv.flags, vorp::bucketLeafFlag);
  EXPECT_EQ(kv.value.size(), 32u);
}

TEST(Cursor, EmptyBucketAndEmptyLeavesYieldNothing) {
  ImageDb empty(FileBuilder::standard(4096, 4), false);
  EXPECT_TRUE(empty.tx->root().Cursor().First().first.absent());
  EXPECT_TRUE(walk(empty.tx->root()).empty());

  // An empty leaf page between two others is skipped.
  FileBuilder b = FileBuilder::branchOverLeaves();
  // Page 5 held only d. The branch still points to it, so a descent for d lands in a leaf with no
  // elements and must move on to f.
  b.leaf(5, {});
  ImageDb pages(b, false);
  EXPECT_EQ(walk(pages.tx->root()), (Keys{"b", "c", "f", "g"}));
  EXPECT_EQ(walkBack(pages.tx->root()), (Keys{"g", "f", "c", "b"}));
  EXPECT_EQ(pages.tx->root().Cursor().Seek(B("d")).first.str(), "f");
  EXPECT_TRUE(empty.tx->root().Cursor().Last().first.absent());
  EXPECT_TRUE(empty.tx->root().Cursor().Seek(B("a")).first.absent());

  // So is a leaf the writer emptied, at the start and in the middle.
  ImageDb w(FileBuilder::branchOverLeaves(), true);
  for (const char* key : {"b", "c", "d"}) {
    vorp::CursorImpl c = w.tx->root().Cursor();
    c.seek(B(key));
    // Deleting straight on the node leaves the emptied leaf in the tree. After b, c and d are
    // gone, pages 4 and 5 are both empty, so First has two leaves in a row to pass over.
    c.node()->del(B(key));
  }
  EXPECT_EQ(walk(w.tx->root()), (Keys{"f", "g"}));
  EXPECT_EQ(walkBack(w.tx->root()), (Keys{"g", "f"}));
  // Emptied at the end as well.
  for (const char* key : {"f", "g"}) {
    vorp::CursorImpl c = w.tx->root().Cursor();
    c.seek(B(key));
    c.node()->del(B(key));
  }
  EXPECT_TRUE(walkBack(w.tx->root()).empty());
  EXPECT_TRUE(w.tx->root().Cursor().Last().first.absent());
}

TEST(Cursor, NodeMaterialisesThePathToTheLeaf) {
  ImageDb db(FileBuilder::branchOverLeaves(), true);
  vorp::CursorImpl c = db.tx->root().Cursor();
  c.seek(B("g"));
  vorp::Node* leaf = c.node();
  EXPECT_TRUE(leaf->isLeaf());
  EXPECT_EQ(leaf->pgid(), 6u);
  ASSERT_NE(leaf->parent(), nullptr);
  EXPECT_EQ(leaf->parent(), db.tx->root().rootNode());
  // Only the branch and page 6 became nodes; the leaves off the path stay as pages.
  EXPECT_EQ(db.tx->root().nodeCache().size(), 2u);
  // The cursor now reads through the nodes, and sees their changes.
  leaf->put(B("h"), B("h"), B("H"), 0, 0);
  EXPECT_EQ(walk(db.tx->root()), (Keys{"b", "c", "d", "f", "g", "h"}));
  vorp::CursorImpl again = db.tx->root().Cursor();
  again.seek(B("h"));
  EXPECT_EQ(again.level(0).node, db.tx->root().rootNode());
  // The second cursor must get the very same node; a second node for one page would split the
  // writer's changes between two copies.
  EXPECT_EQ(again.node(), leaf);
}

TEST(CursorDeathTest, MisuseStops) {
  ImageDb db(FileBuilder::branchOverLeaves(), true);
  vorp::CursorImpl unpositioned = db.tx->root().Cursor();
  EXPECT_EXIT(unpositioned.node(), stops, "^assertion failed: accessing a node with a zero-length cursor stack\n$");
  // The reference is taken while the transaction is open, then used after Rollback to show that a
  // closed transaction is caught when the bucket is read.
  vorp::BucketImpl& root = db.tx->root();
  ASSERT_FALSE(db.tx->Rollback());
  EXPECT_EXIT(root.Cursor().First(), stops, "^assertion failed: tx closed\n$");
  EXPECT_EXIT(root.Cursor().seek(B("b")), stops, "^assertion failed: tx closed\n$");
}

struct DamagedCase {
  const char* name;
  FileBuilder image;
  // The messages are regular expressions searched for in the child's error output, so a part of
  // the message is enough unless it is anchored.
  const char* walkMessage;
  const char* seekMessage;  // nullptr: one seek does not meet the damage
  const char* backMessage = nullptr;  // of a reverse walk; nullptr: walkMessage
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedTree : public ::testing::TestWithParam<DamagedCase> {};

// Reading a damaged tree stops with a message, whether it walks or seeks.
TEST_P(DamagedTree, StopsWithAMessage) {
  for (bool writable : {false, true}) {
    // Opening the image must succeed despite the damage, since the stop is expected only once the
    // tree is read.
    ImageDb db(GetParam().image, writable);
    ASSERT_TRUE(db.tx);
    EXPECT_EXIT(walk(db.tx->root()), stops, GetParam().walkMessage);
    const char* back = GetParam().backMessage ? GetParam().backMessage : GetParam().walkMessage;
    EXPECT_EXIT(walkBack(db.tx->root()), stops, back);
    if (GetParam().seekMessage) {
      // "zz" sorts after every key in these images, so the descent takes the last branch entry,
      // which is where the cases that expect a seek message put their damage.
      EXPECT_EXIT(db.tx->root().Get(B("zz")), stops, GetParam().seekMessage);
    } else {
      EXPECT_EQ(db.tx->root().Get(B("zz")).absent(), true);
    }
  }
}

FileBuilder withBranch(std::vector<BranchEntry> entries) {
  FileBuilder b = FileBuilder::branchOverLeaves();
  b.branch(3, entries);
  return b;
}

FileBuilder repeatingLeaf() {
  std::vector<BranchEntry> entries;
  // Two-letter keys keep the 200 entries in ascending order, from "aa" through "bb" at 27 to "hr"
  // at 199, so the repeated child page is the only thing wrong with the branch.
  for (int i = 0; i < 200; ++i) entries.push_back({std::string(1, char('a' + i / 26)) + char('a' + i % 26), 4});
  return withBranch(entries);
}

// The poke offsets start at page 6, byte 6 * 4096. Offset 0 holds the page's own number and 12 its
// overflow count; 16 + 16 + 8 skips the page header and element 0 and lands 8 bytes into element
// 1, where 5000 exceeds the 4096-byte page. In the cycle case a reverse walk starts with the last
// entry, which leads back to page 3, so it meets the depth limit before any leaf.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedTree,
    ::testing::Values(
        // A walk meets leaf 4 again before the descent gets deep; a seek goes round.
        DamagedCase{"cycle", withBranch({{"b", 4}, {"z", 3}}), "reaches more leaves than the file has pages",
                    "page 3: tree deeper than 48 levels", "page 3: tree deeper than 48 levels"},
        DamagedCase{"childIsMetaPage", withBranch({{"b", 4}, {"z", 0}}), "^invalid page type: 0: 4\n$",
                    "^invalid page type: 0: 4\n$"},
        DamagedCase{"childBeyondFile", withBranch({{"b", 4}, {"z", 99}}), "page 99 lies outside the file",
                    "page 99 lies outside the file"},
        DamagedCase{"childHeaderNamesAnotherPage", FileBuilder::branchOverLeaves().poke64(6 * 4096, 4),
                    "page 6: header names page 4", "page 6: header names page 4"},
        DamagedCase{"leafRunsPastFile", FileBuilder::branchOverLeaves().poke32(6 * 4096 + 12, 5),
                    "page 6: overflow 5 runs past the end of the file", "page 6: overflow 5 runs past the end"},
        DamagedCase{"keyPastPage", FileBuilder::branchOverLeaves().poke32(6 * 4096 + 16 + 16 + 8, 5000),
                    "page 6: data of element 1 lies outside the page", "page 6: data of element 1 lies outside"},
        DamagedCase{"leafReachedOverAndOver", repeatingLeaf(), "reaches more leaves than the file has pages",
                    nullptr},
        // A mark far beyond the file does not lift the bound.
        DamagedCase{"leafReachedOverAndOverHugeMark",
                    repeatingLeaf().meta(0, 3, 2, uint64_t(1) << 60).meta(1, 3, 2, uint64_t(1) << 60),
                    "reaches more leaves than the file has pages", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorp_test
