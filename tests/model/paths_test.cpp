// Lookups from a Path to an item, and the paths items report.
#include <gtest/gtest.h>

#include "tests/model/fixture.h"

namespace model_test {
namespace {

// a { b { x=1, c { y=2 } }, k=v }, A { }, ab { }
std::shared_ptr<Tree> sample() {
  // The children are the second element of each entry and the pairs the third. This gives five
  // buckets and three pairs, the 8 items a later test counts. "A" and "ab" sit beside "a" so that
  // a lookup ignoring case or matching a prefix would hit the wrong bucket.
  return build({
      {"a", {{"b", {{"c", {}, {{"y", "2"}}}}, {{"x", "1"}}}}, {{"k", "v"}}},
      {"A", {}, {}},
      {"ab", {}, {}},
  });
}

struct LookupCase {
  Path path;
  const char* bucketErr;   // getBucketFromPath; "" for success
  const char* pairErr;     // getPairFromPath
  const char* genericHit;  // "bucket", "pair" or the error of getGenericFromPath
};

// The pair lookup separates three misses: a one-name path is "Invalid Path" whether or not such a
// bucket exists, an unresolved parent is "Bucket Not Found", and a resolved parent without the key
// is "Pair Not Found". The generic lookup reports each of its misses as "Invalid Path".
TEST(ModelPaths, LookupsReportTheirOwnErrors) {
  auto tree = sample();
  const LookupCase cases[] = {
      {{}, "Invalid Path", "No Path", "Invalid Path"},
      {{"a"}, "", "Invalid Path", "bucket"},
      {{"A"}, "", "Invalid Path", "bucket"},
      {{"a", "b"}, "", "Pair Not Found", "bucket"},
      {{"a", "k"}, "Bucket Not Found", "", "pair"},
      {{"a", "b", "x"}, "Bucket Not Found", "", "pair"},
      {{"a", "b", "c", "y"}, "Bucket Not Found", "", "pair"},
      {{"zz"}, "Bucket Not Found", "Invalid Path", "Invalid Path"},
      {{"zz", "k"}, "Bucket Not Found", "Bucket Not Found", "Invalid Path"},
      {{"a", "nope"}, "Bucket Not Found", "Pair Not Found", "Invalid Path"},
      {{"a", "nope", "x"}, "Bucket Not Found", "Bucket Not Found", "Invalid Path"},
      // Case and trailing bytes matter; the empty name is a name like any other.
      {{"a", "K"}, "Bucket Not Found", "Pair Not Found", "Invalid Path"},
      {{"a", "k "}, "Bucket Not Found", "Pair Not Found", "Invalid Path"},
      {{std::string("a\0", 2)}, "Bucket Not Found", "Invalid Path", "Invalid Path"},
      {{"a", ""}, "Bucket Not Found", "Pair Not Found", "Invalid Path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joinPath(c.path));
    auto [b, berr] = tree->getBucketFromPath(c.path);
    EXPECT_EQ(berr.message(), c.bucketErr);
    // Pointer and error must agree, so a caller may test either one.
    EXPECT_EQ(b != nullptr, berr.ok());
    auto [p, perr] = tree->getPairFromPath(c.path);
    EXPECT_EQ(perr.message(), c.pairErr);
    EXPECT_EQ(p != nullptr, perr.ok());
    auto [gb, gp, gerr] = tree->getGenericFromPath(c.path);
    std::string hit = gb ? "bucket" : gp ? "pair" : gerr.message();
    EXPECT_EQ(hit, c.genericHit);
    // The choice above tries the bucket first and would hide a pair returned along with it.
    EXPECT_FALSE(gb && gp);
  }
}

TEST(ModelPaths, EveryItemIsFoundByItsOwnPath) {
  auto tree = sample();
  int items = 0;
  // The lambda receives itself as an argument in order to recurse, and the explicit void return
  // type is what lets it call itself before its body is complete.
  auto check = [&](auto& self, Bucket& b) -> void {
    auto [gb, gp, err] = tree->getGenericFromPath(b.path());
    // Addresses are compared, not names: the lookup must return the very object in the tree.
    EXPECT_EQ(gb, &b);
    ++items;
    for (Pair& p : b.pairs()) {
      auto [qb, qp, qerr] = tree->getGenericFromPath(p.path());
      EXPECT_EQ(qp, &p);
      EXPECT_EQ(p.parent(), &b);
      ++items;
    }
    for (Bucket& c : b.buckets()) {
      EXPECT_EQ(c.parent(), &b);
      self(self, c);
    }
  };
  for (Bucket& b : tree->buckets()) {
    EXPECT_EQ(b.parent(), nullptr);
    check(check, b);
  }
  // Buckets a, b, c, A, ab and pairs k, x, y. Without the count, a walk over empty lists would
  // pass.
  EXPECT_EQ(items, 8);
}

TEST(ModelPaths, ReturnedPathsAreIndependentValues) {
  auto tree = sample();
  auto [p, err] = tree->getPairFromPath({"a", "b", "c", "y"});
  ASSERT_TRUE(err.ok());
  Path path = p->path();
  EXPECT_EQ(path, (Path{"a", "b", "c", "y"}));
  path[0] = "changed";
  path.push_back("more");
  EXPECT_EQ(p->path(), (Path{"a", "b", "c", "y"}));
  EXPECT_EQ(p->parent()->path(), (Path{"a", "b", "c"}));
  EXPECT_EQ(tree->buckets()[0].name(), "a");
}

TEST(ModelPaths, ErrorsAreFreshValuesEachCall) {
  auto tree = sample();
  auto e1 = tree->getBucketFromPath({"zz"}).error;
  auto e2 = tree->getBucketFromPath({"zz"}).error;
  EXPECT_EQ(e1.message(), e2.message());
  // Equal messages do not make two errors equal, so callers have to tell them apart by kind or
  // message.
  EXPECT_FALSE(e1 == e2);
  // The model's own misses, not the engine's.
  EXPECT_EQ(e1.kind(), vorp::ErrorKind::notFound);
  EXPECT_FALSE(e1.is(vorp::ErrBucketNotFound));
  EXPECT_EQ(tree->getPairFromPath({"zz", "k"}).error.kind(), vorp::ErrorKind::notFound);
  EXPECT_EQ(tree->getGenericFromPath({"zz"}).error.kind(), vorp::ErrorKind::notFound);
  // An empty path is a bad argument, while a well-formed path that leads nowhere is notFound.
  EXPECT_EQ(tree->getBucketFromPath({}).error.kind(), vorp::ErrorKind::invalidArgument);
}

TEST(ModelPaths, FirstMatchWinsAfterRenamesInTheTree) {
  // The browser renames items in the old tree before a refresh; lookups then see an
  // unsorted list that may hold a name twice, and must still take the first in list order.
  auto tree = build({{"a", {{"b", {}, {{"p", "1"}}}, {"c", {}, {{"q", "2"}}}, {"d", {}, {}}}, {{"k1", "x"}, {"k2", "y"}}}});
  auto [a, err] = tree->getBucketFromPath({"a"});
  ASSERT_TRUE(err.ok());
  // The list b, c, d becomes z, c, c. Only the first "c" holds the pair "q"; the former "d" has no
  // pairs.
  a->getBucket("d").item->setName("c");
  a->getBucket("b").item->setName("z");
  // The keys now read k1, a0, out of order, so a search relying on sorted keys could miss "a0".
  a->getPair("k2").item->setKey("a0");
  EXPECT_EQ(tree->getBucketFromPath({"a", "c"}).item->pairs()[0].key(), "q");
  EXPECT_EQ(tree->getPairFromPath({"a", "z", "p"}).item->val(), "1");
  EXPECT_EQ(tree->getPairFromPath({"a", "a0"}).item->val(), "y");
  EXPECT_EQ(tree->getPairFromPath({"a", "k2"}).error.message(), "Pair Not Found");
  EXPECT_EQ(tree->getBucketFromPath({"a", "b"}).error.message(), "Bucket Not Found");
  // Top-level names too.
  tree->buckets()[0].setName("top");
  EXPECT_TRUE(tree->getBucketFromPath({"top", "z"}).error.ok());
}

TEST(ModelPaths, PairsKeepKeyAndValueBytes) {
  // The explicit lengths keep the zero bytes, where a plain C string would end.
  std::string key("k\0\xff", 3), val("\x00\x01v\x80", 4);
  auto tree = build({{"a", {}, {{key, val}, {"empty", ""}}}});
  auto [p, err] = tree->getPairFromPath({"a", key});
  ASSERT_TRUE(err.ok());
  EXPECT_EQ(p->key(), key);
  EXPECT_EQ(p->val(), val);
  p->setVal("new value");
  EXPECT_EQ(p->key(), key);
  EXPECT_EQ(p->val(), "new value");
  // An empty new key must read back as empty rather than as the loaded key, and must leave the
  // replaced value alone.
  p->setKey("");
  EXPECT_EQ(p->key(), "");
  EXPECT_EQ(p->val(), "new value");
  EXPECT_EQ(tree->getPairFromPath({"a", "empty"}).item->val(), "");
}

}  // namespace
}  // namespace model_test
