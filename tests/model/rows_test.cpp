// Visible rows: their order, the row before and after a path, opening and closing, and the
// position operations checked against the literal row list on random trees.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "tests/model/fixture.h"

namespace model_test {
namespace {

// a (open) { b (open) { x }, c { z }, k1, k2 }, d
std::shared_ptr<Tree> example() {
  return build({
      {"a", {{"b", {}, {{"x", "1"}}, true}, {"c", {}, {{"z", "2"}}}}, {{"k1", "v"}, {"k2", "v"}}, true},
      {"d", {{"e", {}, {}}}, {}},
  });
}

Path split(const std::string& s) {
  Path p;
  if (s.empty()) return p;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == '/') {
      p.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  return p;
}

TEST(ModelRows, PreOrderWithSubBucketsBeforePairs) {
  auto tree = example();
  EXPECT_EQ(joinRows(tree->buildVisiblePathSlice()), "a|a/b|a/b/x|a/c|a/k1|a/k2|d");
  EXPECT_EQ(tree->visibleRowCount(), 7u);
}

TEST(ModelRows, NeighboursOfEachPath) {
  auto tree = example();
  struct Case {
    const char* path;
    const char* next;
    const char* prev;
  };
  const Case cases[] = {
      {"", "a", "d"},
      {"a", "a/b", "a"},  // the first row is open with contents: it is its own predecessor
      {"a/b", "a/b/x", "a"},
      {"a/b/x", "a/c", "a/b"},
      {"a/c", "a/k1", "a/b/x"},
      {"a/k1", "a/k2", "a/c"},
      {"a/k2", "d", "a/k1"},
      {"d", "", "a/k2"},
      {"a/c/z", "", ""},  // inside a closed bucket
      {"d/e", "", ""},
      {"nope", "", ""},
      {"a/nope", "", ""},
      {"a/b/x/deeper", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(joinPath(tree->getNextVisiblePath(split(c.path))), c.next);
    EXPECT_EQ(joinPath(tree->getPrevVisiblePath(split(c.path))), c.prev);
  }
}

TEST(ModelRows, FirstAndLastRows) {
  auto empty = build(std::vector<Node>{});
  EXPECT_TRUE(empty->buildVisiblePathSlice().empty());
  for (const Path& p : {Path{}, Path{"a"}}) {
    EXPECT_TRUE(empty->getNextVisiblePath(p).empty());
    EXPECT_TRUE(empty->getPrevVisiblePath(p).empty());
  }
  EXPECT_EQ(empty->visibleRowCount(), 0u);
  EXPECT_TRUE(empty->visiblePathAt(0).empty());

  // All closed: only the top level shows. A closed first bucket has no predecessor.
  auto closed = build({{"a", {{"b", {}, {}}}, {{"k", "v"}}}, {"c", {}, {}}});
  EXPECT_EQ(joinRows(closed->buildVisiblePathSlice()), "a|c");
  EXPECT_TRUE(closed->getPrevVisiblePath({"a"}).empty());
  EXPECT_TRUE(closed->getNextVisiblePath({"c"}).empty());

  // An open bucket without sub-buckets goes on to its first pair; an empty open one to the
  // row after it; an open last bucket ends the list with its last pair.
  auto tree = build({{"a", {}, {{"k", "v"}}, true}, {"b", {}, {}, true}, {"c", {}, {{"p", ""}, {"q", ""}}, true}});
  EXPECT_EQ(joinPath(tree->getNextVisiblePath({"a"})), "a/k");
  EXPECT_EQ(joinPath(tree->getNextVisiblePath({"b"})), "c");
  EXPECT_EQ(joinPath(tree->getPrevVisiblePath({})), "c/q");
}

TEST(ModelRows, DeepRowsCarryTheirFullPaths) {
  Node n{"l9", {}, {{"leaf", "v"}}, true};
  for (int i = 8; i >= 0; --i) n = Node{"l" + std::to_string(i), {n}, {}, true};
  auto tree = build(std::vector<Node>{n});
  const std::vector<Path> rows = tree->buildVisiblePathSlice();
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows.back().size(), 11u);
  for (const Path& row : rows) {
    auto [b, p, gerr] = tree->getGenericFromPath(row);
    ASSERT_TRUE(gerr.ok());
    EXPECT_EQ(b ? b->path() : p->path(), row);
  }
}

TEST(ModelRows, ToggleAndClose) {
  auto tree = example();
  const std::string before = joinRows(tree->buildVisiblePathSlice());
  EXPECT_TRUE(tree->toggleOpenBucket({"a", "c"}).ok());
  EXPECT_EQ(joinRows(tree->buildVisiblePathSlice()), "a|a/b|a/b/x|a/c|a/c/z|a/k1|a/k2|d");
  EXPECT_TRUE(tree->toggleOpenBucket({"a", "c"}).ok());
  EXPECT_EQ(joinRows(tree->buildVisiblePathSlice()), before);

  // Closing keeps the state inside: a/b shows open again when a is reopened.
  EXPECT_TRUE(tree->closeBucket({"a"}).ok());
  EXPECT_EQ(joinRows(tree->buildVisiblePathSlice()), "a|d");
  EXPECT_TRUE(tree->closeBucket({"a"}).ok());
  EXPECT_EQ(tree->visibleRowCount(), 2u);
  EXPECT_TRUE(tree->toggleOpenBucket({"a"}).ok());
  EXPECT_EQ(joinRows(tree->buildVisiblePathSlice()), before);

  struct Bad {
    Path path;
    const char* err;
  };
  for (const Bad& b : {Bad{{"a", "k1"}, "Bucket Not Found"}, Bad{{"zz"}, "Bucket Not Found"}, Bad{{}, "Invalid Path"}}) {
    EXPECT_EQ(tree->toggleOpenBucket(b.path).message(), b.err);
    EXPECT_EQ(tree->closeBucket(b.path).message(), b.err);
  }
  EXPECT_EQ(joinRows(tree->buildVisiblePathSlice()), before);
}

// --- the position operations against the literal row list

bool isPrefix(const Path& p, const Path& row) {
  return row.size() >= p.size() && std::equal(p.begin(), p.end(), row.begin());
}

Path refNext(const std::vector<Path>& rows, const Path& p) {
  if (p.empty()) return rows.empty() ? Path{} : rows.front();
  for (size_t i = 0; i < rows.size(); ++i)
    if (isPrefix(p, rows[i]) && i + 1 < rows.size()) return rows[i + 1];
  return {};
}

Path refPrev(const std::vector<Path>& rows, const Path& p) {
  if (p.empty()) return rows.empty() ? Path{} : rows.back();
  for (size_t i = 0; i < rows.size(); ++i)
    if (isPrefix(p, rows[i]) && i > 0) return rows[i - 1];
  return {};
}

std::optional<size_t> refFirstMatch(const std::vector<Path>& rows, const Path& p) {
  if (p.empty()) return std::nullopt;
  for (size_t i = 0; i < rows.size(); ++i)
    if (isPrefix(p, rows[i])) return i;
  return std::nullopt;
}

std::optional<size_t> refLastRelated(const std::vector<Path>& rows, const Path& p) {
  std::optional<size_t> spot;
  for (size_t i = 0; i < rows.size(); ++i) {
    size_t n = std::min(rows[i].size(), p.size());
    if (std::equal(p.begin(), p.begin() + n, rows[i].begin())) spot = i;
  }
  return spot;
}

// Names that share prefixes; lists may be unsorted and hold a name twice, like an old tree
// after the browser renamed items in it.
const char* const kNames[] = {"", "a", "ab", "b", "b\xff"};

Node randomNode(std::mt19937& rng, int depth, bool tidy) {
  auto pick = [&] { return std::string(kNames[rng() % 5]); };
  Node n{pick(), {}, {}, rng() % 3 != 0};
  if (depth > 0) {
    // Now and then a wide level, so that sibling counts are summed over many buckets.
    size_t subs = rng() % (depth == 3 && rng() % 4 == 0 ? 24 : 4), pairs = rng() % 4;
    for (size_t i = 0; i < subs; ++i) n.subs.push_back(randomNode(rng, depth - 1, tidy));
    for (size_t i = 0; i < pairs; ++i) n.pairs.push_back({pick(), "v"});
  }
  if (tidy) {  // what a load gives: unique names in ascending order
    std::sort(n.subs.begin(), n.subs.end(), [](const Node& x, const Node& y) { return x.name < y.name; });
    n.subs.erase(std::unique(n.subs.begin(), n.subs.end(), [](const Node& x, const Node& y) { return x.name == y.name; }), n.subs.end());
    std::sort(n.pairs.begin(), n.pairs.end());
    n.pairs.erase(std::unique(n.pairs.begin(), n.pairs.end(), [](auto& x, auto& y) { return x.first == y.first; }), n.pairs.end());
  }
  return n;
}

std::vector<Node> randomTree(std::mt19937& rng, bool tidy) {
  Node top = randomNode(rng, 4, tidy);
  return top.subs;
}

std::vector<Path> probes(const std::vector<Path>& rows, std::mt19937& rng) {
  std::vector<Path> out{{}};
  for (const Path& r : rows) {
    out.push_back(r);
    Path longer = r;
    longer.push_back("a");
    out.push_back(longer);
    for (size_t n = 1; n < r.size(); ++n) out.emplace_back(r.begin(), r.begin() + n);
  }
  for (int i = 0; i < 30; ++i) {
    Path p(1 + rng() % 4);
    for (auto& e : p) e = kNames[rng() % 5];
    out.push_back(p);
  }
  return out;
}

void expectSameAsRowList(const Tree& tree, std::mt19937& rng) {
  auto rows = tree.buildVisiblePathSlice();
  ASSERT_EQ(tree.visibleRowCount(), rows.size());
  for (size_t i = 0; i <= rows.size(); ++i) ASSERT_EQ(tree.visiblePathAt(i), i < rows.size() ? rows[i] : Path{});
  for (size_t first : {size_t{0}, rows.size() / 3, rows.size()}) {
    auto range = tree.visiblePathRange(first, 5);
    std::vector<Path> want(rows.begin() + first, rows.begin() + std::min(rows.size(), first + 5));
    ASSERT_EQ(range, want);
    // The same rows as items: each one's path and depth.
    const std::vector<VisibleRow> items = tree.visibleRowRange(first, 5);
    ASSERT_EQ(items.size(), want.size());
    for (size_t k = 0; k < items.size(); ++k) {
      ASSERT_NE(!items[k].bucket, !items[k].pair);
      EXPECT_EQ(items[k].bucket ? items[k].bucket->path() : items[k].pair->path(), want[k]);
      EXPECT_EQ(items[k].depth, want[k].size());
    }
  }
  for (const Path& p : probes(rows, rng)) {
    SCOPED_TRACE(joinPath(p));
    ASSERT_EQ(tree.getNextVisiblePath(p), refNext(rows, p));
    ASSERT_EQ(tree.getPrevVisiblePath(p), refPrev(rows, p));
    ASSERT_EQ(tree.visibleIndexOf(p), refFirstMatch(rows, p));
    ASSERT_EQ(tree.lastRelatedVisibleIndex(p), refLastRelated(rows, p));
  }
}

void forEachBucket(Bucket& b, const std::function<void(Bucket&)>& fn) {
  fn(b);
  for (Bucket& c : b.buckets()) forEachBucket(c, fn);
}

std::vector<Bucket*> allBuckets(Tree& tree) {
  std::vector<Bucket*> out;
  for (Bucket& b : tree.buckets()) forEachBucket(b, [&](Bucket& x) { out.push_back(&x); });
  return out;
}

TEST(ModelRows, PositionsMatchTheRowListOnRandomTrees) {
  std::mt19937 rng(7);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    auto tree = build(randomTree(rng, round % 2 == 0));
    expectSameAsRowList(*tree, rng);
    // Counts stay right through opening and closing anywhere, also inside closed buckets,
    // and through renames in the tree.
    auto buckets = allBuckets(*tree);
    for (int step = 0; step < 4 && !buckets.empty(); ++step) {
      Bucket* b = buckets[rng() % buckets.size()];
      switch (rng() % 4) {
        // After a rename (case 3) a path may name no bucket: a refused change is fine, the
        // counts must hold either way.
        case 0: (void)tree->toggleOpenBucket(b->path()); break;
        case 1: (void)tree->closeBucket(b->path()); break;
        case 2: b->setExpanded(!b->expanded()); break;
        case 3: b->setName(kNames[rng() % 5]); break;
      }
      expectSameAsRowList(*tree, rng);
    }
  }
}

// The literal carry-over: every pair of equally named siblings, level by level.
void refSync(Bucket& n, const Bucket& o) {
  n.setExpanded(o.expanded());
  for (Bucket& c : n.buckets())
    for (const Bucket& s : o.buckets())
      if (c.name() == s.name()) refSync(c, s);
}

TEST(ModelRows, SyncMatchesPairwiseMatchingOnRandomTrees) {
  std::mt19937 rng(11);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    auto fresh = randomTree(rng, round % 3 != 0);
    auto shadow = build(randomTree(rng, round % 2 == 0));
    auto got = build(fresh), want = build(fresh);
    got->syncOpenBuckets(*shadow);
    for (Bucket& n : want->buckets())
      for (const Bucket& o : std::as_const(*shadow).buckets())
        if (n.name() == o.name()) refSync(n, o);
    auto g = allBuckets(*got), w = allBuckets(*want);
    ASSERT_EQ(g.size(), w.size());
    for (size_t i = 0; i < g.size(); ++i) ASSERT_EQ(g[i]->expanded(), w[i]->expanded()) << i;
    expectSameAsRowList(*got, rng);
  }
}

}  // namespace
}  // namespace model_test
