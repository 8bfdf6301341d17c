// Loading the tree from a file, and carrying the open state over a refresh.
#include <gtest/gtest.h>

#include "tests/model/fixture.h"
#include "vorp/fatal.h"

namespace model_test {
namespace {

using ModelLoad = TempDB;

TEST_F(ModelLoad, EmptyDatabaseGivesNoBuckets) {
  auto tree = session().reload();
  EXPECT_EQ(tree, session().tree());
  EXPECT_TRUE(tree->buckets().empty());
  EXPECT_EQ(tree->visibleRowCount(), 0u);
}

TEST_F(ModelLoad, MirrorsTheFileInKeyOrder) {
  fill({
      {"b", {}, {}},
      {"a", {{"z", {}, {}}, {"m", {{"deep", {}, {{"q", "r"}}}}, {}}}, {{"k2", "2"}, {"empty", ""}, {"k1", "1"}}},
  });
  auto tree = session().reload();
  ASSERT_EQ(tree->buckets().size(), 2u);
  const Bucket& a = tree->buckets()[0];
  EXPECT_EQ(a.name(), "a");
  EXPECT_EQ(tree->buckets()[1].name(), "b");
  EXPECT_EQ(a.parent(), nullptr);
  EXPECT_FALSE(a.expanded());
  // Pairs and sub-buckets in separate lists, each in key order.
  ASSERT_EQ(a.pairs().size(), 3u);
  EXPECT_EQ(a.pairs()[0].key(), "empty");
  EXPECT_EQ(a.pairs()[0].val(), "");  // an empty value is a pair, not a bucket
  EXPECT_EQ(a.pairs()[1].key(), "k1");
  EXPECT_EQ(a.pairs()[2].val(), "2");
  ASSERT_EQ(a.buckets().size(), 2u);
  EXPECT_EQ(a.buckets()[0].name(), "m");
  EXPECT_EQ(a.buckets()[1].name(), "z");
  EXPECT_TRUE(a.buckets()[1].pairs().empty());
  EXPECT_TRUE(a.buckets()[1].buckets().empty());
  EXPECT_EQ(a.buckets()[0].buckets()[0].parent(), &a.buckets()[0]);
  auto [q, err] = tree->getPairFromPath({"a", "m", "deep", "q"});
  ASSERT_TRUE(err.ok());
  EXPECT_EQ(q->val(), "r");
  EXPECT_EQ(q->path(), (Path{"a", "m", "deep", "q"}));
}

TEST_F(ModelLoad, WithoutAHandleTheTreeIsEmpty) {
  fill({{"a", {}, {}}});
  Session none(nullptr);
  EXPECT_TRUE(none.tree()->buckets().empty());
  EXPECT_TRUE(none.reload()->buckets().empty());
}

TEST_F(ModelLoad, RefreshKeepsBucketsOpenByPath) {
  fill({{"a", {{"b", {}, {{"k", "v"}}}, {"c", {}, {}}}, {}}, {"d", {}, {}}});
  auto tree = session().reload();
  ASSERT_TRUE(tree->toggleOpenBucket({"a"}).ok());
  ASSERT_TRUE(tree->toggleOpenBucket({"a", "b"}).ok());
  ASSERT_TRUE(session().updatePairKey({"a", "b", "k"}, "k2").ok());
  ASSERT_TRUE(session().insertBucket({"a", "b"}, "new").ok());
  tree = session().reload();
  EXPECT_EQ(joinRows(tree->buildVisiblePathSlice()), "a|a/b|a/b/new|a/b/k2|a/c|d");
  EXPECT_FALSE(tree->getBucketFromPath({"a", "b", "new"}).item->expanded());
  EXPECT_EQ(tree->visibleRowCount(), 6u);
}

TEST_F(ModelLoad, ABucketReadASliceAtATimeEndsAsAFullRead) {
  // Enough pairs for well over one slice of leaves, with sub-buckets among them.
  Node big{"big", {{"m", {}, {{"x", "1"}}}, {"k03000", {}, {}}}, {}};
  for (int i = 0; i < 6000; i++) {
    char key[16];
    std::snprintf(key, sizeof key, "k%05d", i);
    if (i != 3000) big.pairs.emplace_back(key, std::string(100, static_cast<char>('a' + i % 26)));
  }
  fill({big, {"small", {}, {{"p", "q"}}}});
  const std::shared_ptr<Tree> full = Tree::load(*handle_);
  for (bool openHalfway : {false, true}) {
    SCOPED_TRACE(openHalfway ? "opened halfway" : "read to the end");
    auto tree = session().reload();
    Bucket* b = tree->getBucketFromPath({"big"}).item;
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->entriesKnown());
    // A deadline already passed still reads one slice each time.
    int slices = 1;
    while (!b->readUntil(std::chrono::steady_clock::time_point::min())) {
      slices++;
      if (openHalfway) break;
    }
    EXPECT_GT(slices, 1);
    ASSERT_TRUE(tree->toggleOpenBucket({"big"}).ok());
    ASSERT_TRUE(full->getBucketFromPath({"big"}).item);
    full->getBucketFromPath({"big"}).item->setExpanded(true);
    EXPECT_TRUE(b->entriesKnown());
    EXPECT_EQ(b->pairs().size(), 5999u);
    EXPECT_EQ(std::ranges::distance(b->buckets()), 2);
    EXPECT_EQ(tree->visiblePathRange(0, 7000), full->visiblePathRange(0, 7000));
    EXPECT_EQ(tree->getPairFromPath({"big", "k05999"}).item->val(),
              std::string(100, 'a' + 5999 % 26));
    ASSERT_TRUE(tree->closeBucket({"big"}).ok());  // the next reload starts it unread again
  }
}

TEST_F(ModelLoad, BucketRenamedThroughTheModelKeepsItsState) {
  fill({{"a", {{"b", {{"c", {}, {{"x", "1"}}}}, {}}}, {}}});
  auto tree = session().reload();
  for (const Path& p : {Path{"a"}, Path{"a", "b"}, Path{"a", "b", "c"}}) ASSERT_TRUE(tree->toggleOpenBucket(p).ok());
  // The session gives the old tree's bucket the new name before its reload.
  ASSERT_TRUE(session().renameBucket({"a", "b"}, "renamed").ok());
  EXPECT_EQ(tree->getBucketFromPath({"a", "renamed"}).error.message(), "");
  tree = session().tree();
  EXPECT_EQ(joinRows(tree->buildVisiblePathSlice()), "a|a/renamed|a/renamed/c|a/renamed/c/x");
  tree = session().reload();
  EXPECT_EQ(joinRows(tree->buildVisiblePathSlice()), "a|a/renamed|a/renamed/c|a/renamed/c/x");

  // Renamed behind the model's back (a new bucket of the same contents), it starts closed.
  ASSERT_FALSE(handle_->Update([](vorp::Tx& tx) {
    vorp::Bucket* a = tx.Bucket(vorp::Bytes::of("a"));
    if (vorp::Error e = a->DeleteBucket(vorp::Bytes::of("renamed"))) return e;
    auto [other, err] = a->CreateBucket(vorp::Bytes::of("other"));
    if (err) return err;
    return other->CreateBucket(vorp::Bytes::of("c")).second;
  }));
  tree = session().reload();
  EXPECT_EQ(joinRows(tree->buildVisiblePathSlice()), "a|a/other");
}

TEST_F(ModelLoad, AnOldTreeKeptAcrossAWriteKeepsItsShapeNotItsViews) {
  fill({{"a", {{"s", {}, {{"x", "1"}}}}, {{"k", "v"}}}, {"b", {}, {{"q", "r"}}}});
  const std::shared_ptr<Tree> old = session().reload();
  ASSERT_TRUE(old->toggleOpenBucket({"a"}).ok());
  Pair* made = old->getPairFromPath({"a", "k"}).item;
  ASSERT_TRUE(made);
  EXPECT_EQ(made->val(), "v");
  ASSERT_TRUE(session().insertPair({"b"}, "big", std::string(1 << 20, 'z')).ok());  // grows the map
  ASSERT_NE(session().tree(), old);
  // The old tree's buckets, their names, open state and row counts stay; what was not read
  // reads as none.
  Bucket* a = old->getBucketFromPath({"a", "s"}).item;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->path(), (Path{"a", "s"}));
  EXPECT_TRUE(a->parent()->expanded());
  EXPECT_EQ(made->parent(), a->parent());
  EXPECT_EQ(old->visibleRowCount(), 4u);
  EXPECT_EQ(old->getBucketFromPath({"b"}).item->pairs().size(), 0u);
  EXPECT_TRUE(old->getBucketFromPath({"a", "s"}).item->entriesKnown());
  // The bytes of a pair made before the write were a view into the old map: reading them
  // stops the program, in every build.
  EXPECT_EXIT((void)made->val(), testing::ExitedWithCode(vorp::kFatalExitStatus),
              "a pair read after its snapshot ended");
  EXPECT_EXIT((void)made->key(), testing::ExitedWithCode(vorp::kFatalExitStatus),
              "a pair read after its snapshot ended");
}

// In a damaged file a sub-bucket can follow a pair of the same name: the lookup by name finds
// the pair. Loading leaves that bucket out and keeps everything else.
TEST_F(ModelLoad, ABucketThatCannotBeOpenedByItsNameIsLeftOut) {
  fillWithABucketNamedLikeAPair();
  const auto tree = session().tree();
  ASSERT_EQ(tree->buckets().size(), 1u);
  const Bucket& top = tree->buckets()[0];
  EXPECT_TRUE(top.buckets().empty());
  ASSERT_EQ(top.pairs().size(), 2u);
  EXPECT_EQ(top.pairs()[0].key(), "dupA");
  EXPECT_EQ(top.pairs()[1].key(), "z");
}

}  // namespace
}  // namespace model_test
