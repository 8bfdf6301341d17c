/*
 * Walks the trees of buckets in two ways, leaf by leaf with a cursor and page by page with a
 * reader, and compares what comes out with expected text. Most trees are images laid out by hand,
 * so a test decides which page holds what and can damage it; helpers turn each walk into strings
 * and check per-leaf or per-page rules on the way. Damaged trees must end the process with the
 * fatal exit status. The last test builds a real database file and compares the pages of two read
 * transactions on either side of a commit.
 */
#include "vorp/leaf.h"

#include <gtest/gtest.h>

#include <map>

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
      // Absence of a value is what marks a sub-bucket; an empty value, as in the entry "k=" below,
      // is still present.
      EXPECT_EQ(leaf->isBucket(i), leaf->value(i).absent());
      buckets += leaf->isBucket(i);
      entries.push_back(leaf->key(i).str() + (leaf->isBucket(i) ? "/" : "=" + leaf->value(i).str()));
    }
    EXPECT_EQ(leaf->bucketCount(), buckets);
    out.push_back(entries);
  }
  // A cursor that has reached the end stays there: one more Next must again give nothing, also
  // when First found no leaf at all.
  EXPECT_FALSE(c.Next());
  return out;
}

TEST(LeafCursor, VisitsEveryLeafWithEntriesInKeyOrder) {
  // Leaves 5 and 7 have no entries, so the cursor has to step over one in the middle and one at
  // the end; only pages 4 and 6 may show up.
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
    // The same image is read through a read-only and a writable transaction, and both must give
    // the same leaves.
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
  // The put is not committed, so the second walk has to see the writer's changed state. "pp" sorts
  // after "p" and before "r", hence its place in the middle.
  ASSERT_FALSE(in->Put(B("pp"), B("new")));
  EXPECT_EQ(leaves(*in), (Leaves{{"p=q", "pp=new", "r=s"}}));
}

TEST(LeafCursorDeathTest, StopsOnATreeThatReachesALeafTwice) {
  FileBuilder b = FileBuilder::standard(4096, 5);
  // Eight entries share leaf 4. There is no cycle here, so only a limit on the number of leaves
  // reached can end the walk.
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
  // Page 4 starts at 4 * 4096 = 16384 and its count is the two bytes at offset 10, low byte first,
  // so FF 7F reads as 0x7FFF.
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

// A page as PageReader shows it: "branch k1>id1 k2>id2" or "leaf k1=v1 k2/".
std::string describe(const vorp::TreePage& p) {
  // Keys and children are read for a branch, but entries only through leaf(), which is asked for
  // once the page is known to be a leaf.
  std::string out = p.isLeaf() ? "leaf" : "branch";
  for (size_t i = 0; i < p.size(); ++i) {
    if (!p.isLeaf()) {
      out += " " + p.key(i).str() + ">" + std::to_string(p.child(i));
      continue;
    }
    const vorp::Leaf leaf = p.leaf();
    out += " " + leaf.key(i).str() + (leaf.isBucket(i) ? "/" : "=" + leaf.value(i).str());
  }
  return out;
}

// Every page of b's tree by id, as described; depth-first from the root.
std::map<uint64_t, std::string> pagesOf(const vorp::Bucket& b) {
  // Works off a stack, so the last child is visited first; the map then orders the pages by id.
  // The text is copied out, so the result stays usable after the transaction ends.
  vorp::PageReader r(&b);
  std::map<uint64_t, std::string> out;
  std::vector<vorp::TreePage> todo{r.Root()};
  while (!todo.empty()) {
    const vorp::TreePage p = todo.back();
    todo.pop_back();
    // Fetching a page again by its id and depth must give the same page as reaching it through its
    // parent.
    EXPECT_EQ(describe(r.At(p.id(), p.depth())), describe(p));
    out[p.id()] = describe(p);
    if (!p.isLeaf())
      for (size_t i = 0; i < p.size(); ++i) {
        todo.push_back(r.Child(p, i));
        EXPECT_EQ(todo.back().depth(), p.depth() + 1);
      }
  }
  return out;
}

TEST(PageReader, ReadsABucketsTreePageByPage) {
  ImageDb db(FileBuilder::branchOverLeaves(), false);
  vorp::PageReader r(&db.tx->root());
  const vorp::TreePage root = r.Root();
  EXPECT_EQ(root.id(), 3u);
  EXPECT_EQ(root.depth(), 0);
  EXPECT_EQ(describe(root), "branch b>4 d>5 f>6");
  EXPECT_EQ(describe(r.Child(root, 2)), "leaf f=F g=G");
  EXPECT_EQ(r.Child(root, 2).id(), 6u);
  // Pages counts the whole image, ids 0 to 6, while the tree itself has just four pages: root 3
  // and leaves 4, 5 and 6.
  EXPECT_EQ(r.Pages(), 7u);
  EXPECT_EQ(pagesOf(db.tx->root()).size(), 4u);

  FileBuilder in = FileBuilder::standard(4096, 4);
  in.leaf(3, {{vorp::bucketLeafFlag, "in", inlineBucketValue({{0, "p", "q"}})}});
  ImageDb inlined(in, false);
  // An inline bucket lives inside its parent's value and has no page of its own, so its root
  // reports id 0.
  const vorp::TreePage embedded = vorp::PageReader(inlined.tx->root().Nested(B("in"))).Root();
  EXPECT_EQ(embedded.id(), 0u);
  EXPECT_EQ(describe(embedded), "leaf p=q");
}

TEST(PageReaderDeathTest, StopsOnACycleAndOnAPageOfAnotherKind) {
  FileBuilder cycle = FileBuilder::standard(4096, 4);
  // The root's only child is the root itself. The loop below has no end condition, so the depth,
  // which grows by one with each Child, is what must stop it.
  cycle.branch(3, {{"a", 3}});
  ImageDb looped(cycle, false);
  EXPECT_EXIT(
      {
        vorp::PageReader r(&looped.tx->root());
        for (vorp::TreePage p = r.Root();; p = r.Child(p, 0)) {
        }
      },
      ::testing::ExitedWithCode(vorp::kFatalExitStatus), "deeper than");
  FileBuilder meta = FileBuilder::standard(4096, 4);
  // Page 0 is a meta page, so following this entry reaches a page that is neither branch nor leaf.
  meta.branch(3, {{"a", 0}});
  ImageDb toMeta(meta, false);
  EXPECT_EXIT(
      {
        vorp::PageReader r(&toMeta.tx->root());
        (void)r.Child(r.Root(), 0);
      },
      ::testing::ExitedWithCode(vorp::kFatalExitStatus), "invalid page type");
}

// What readers that keep knowledge by page id rely on: a page that two read transactions one
// commit apart both reach by the same id is the same page, and a commit copies only the
// pages on the paths it changes.
TEST(PageIds, OneCommitApartAPageKeepsItsIdOnlyWithItsBytes) {
  TempFile file;
  auto [db, err] = vorp::DB::Open(file.path, 0600);
  ASSERT_FALSE(err) << err.message();
  db->NoSync = true;
  auto fill = [&](vorp::Tx& tx) -> vorp::Error {
    auto [b, err] = tx.CreateBucket(B("b"));
    if (err) return err;
    // The numbers 100000 to 102999 have equal width, so key order is number order. Keys of 206
    // bytes make 3000 pairs spread over well more than 100 pages, as the check on old.size()
    // needs.
    for (int i = 0; i < 3000; i++)
      if (vorp::Error e = b->Put(B(std::string(200, 'k') + std::to_string(100000 + i)), B("v")))
        return e;
    return vorp::Error();
  };
  ASSERT_FALSE(db->Update(fill));
  const struct {
    const char* name;
    std::function<vorp::Error(vorp::Bucket&)> change;
    // Upper bound on pages whose id the old tree did not have. Changing one key may copy little
    // more than the path from the root to its leaf.
    size_t mostChanged;
  } cases[] = {
      {"one value",
       [](vorp::Bucket& b) { return b.Put(B(std::string(200, 'k') + "101500"), B("w")); }, 4},
      {"a pair added",
       [](vorp::Bucket& b) { return b.Put(B(std::string(200, 'k') + "101500x"), B("x")); }, 4},
      {"many pairs gone",
       [](vorp::Bucket& b) {
         // The cases share one database and run in order: keys 101000 to 101999 go, but 101500x,
         // added by the case before, stays.
         for (int i = 1000; i < 2000; i++)
           if (vorp::Error e = b.Delete(B(std::string(200, 'k') + std::to_string(100000 + i))))
             return e;
         return vorp::Error();
       },
       1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [before, e1] = db->Begin(false);
    ASSERT_FALSE(e1);
    const uint64_t id = before->ID();
    const auto old = pagesOf(*before->Bucket(B("b")));
    ASSERT_GT(old.size(), 100u);
    // With the reader closed before the write, no open snapshot protects the old pages; the commit
    // itself must not hand out their ids again.
    ASSERT_FALSE(before->Rollback());
    ASSERT_FALSE(db->Update([&](vorp::Tx& tx) { return c.change(*tx.Bucket(B("b"))); }));
    auto [after, e2] = db->Begin(false);
    ASSERT_FALSE(e2);
    EXPECT_EQ(after->ID(), id + 1);
    size_t same = 0, changed = 0;
    for (const auto& [page, text] : pagesOf(*after->Bucket(B("b")))) {
      auto it = old.find(page);
      // An id unknown to the old tree counts as a copied page; a known id must carry the same
      // text.
      if (it == old.end()) {
        ++changed;
        continue;
      }
      EXPECT_EQ(text, it->second) << page;
      ++same;
    }
    EXPECT_LE(changed, c.mostChanged);
    EXPECT_GT(same, 0u);
  }
  ASSERT_FALSE(db->Close());
}

}  // namespace
}  // namespace vorp_test
