#include "model/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "model/go_to.h"
#include "tests/model/fixture.h"
#include "tests/vorp/file_builder.h"
#include "vorp/vorp.h"

namespace model_test {
namespace {

// One item of a tree in tree order, as the browser would list it with every bucket open.
struct Item {
  Path path;
  bool bucket;
  std::string value;
};

void flatten(const Node& n, Path prefix, std::vector<Item>& out) {
  prefix.push_back(n.name);
  out.push_back({prefix, true, ""});
  std::vector<const Node*> subs;
  for (const Node& s : n.subs) subs.push_back(&s);
  std::sort(subs.begin(), subs.end(), [](const Node* a, const Node* b) { return a->name < b->name; });
  for (const Node* s : subs) flatten(*s, prefix, out);
  auto pairs = n.pairs;
  std::sort(pairs.begin(), pairs.end());
  for (const auto& [k, v] : pairs) {
    Path p = prefix;
    p.push_back(k);
    out.push_back({p, false, v});
  }
}

std::vector<Item> flatten(std::vector<Node> top) {
  std::sort(top.begin(), top.end(), [](const Node& a, const Node& b) { return a.name < b.name; });
  std::vector<Item> out;
  for (const Node& n : top) flatten(n, {}, out);
  return out;
}

std::optional<MatchPlace> matches(const Item& it, const Needle& n) {
  if (n.foundInScalar(reinterpret_cast<const uint8_t*>(it.path.back().data()), it.path.back().size()))
    return it.bucket ? MatchPlace::BucketName : MatchPlace::Key;
  if (!it.bucket && n.foundInScalar(reinterpret_cast<const uint8_t*>(it.value.data()), it.value.size()))
    return MatchPlace::Value;
  return std::nullopt;
}

// The answer by counting along the list: from index `at` (-1: no item) in the direction.
SearchResult expected(const std::vector<Item>& items, ptrdiff_t at, SearchDirection dir, const Needle& n) {
  const auto size = static_cast<ptrdiff_t>(items.size());
  const ptrdiff_t step = dir == SearchDirection::Forward ? 1 : -1;
  const ptrdiff_t start = at >= 0 ? at : (step > 0 ? -1 : size);
  for (ptrdiff_t k = 1; k <= size; ++k) {
    ptrdiff_t j = start + step * k;
    const bool wrapped = j < 0 || j >= size;
    if (wrapped && at < 0) break;
    j = ((j % size) + size) % size;
    if (auto place = matches(items[size_t(j)], n)) {
      SearchResult r;
      r.outcome = SearchOutcome::Found;
      r.path = items[size_t(j)].path;
      r.place = *place;
      r.wrapped = wrapped;
      return r;
    }
  }
  return SearchResult{};
}

std::string describe(const SearchResult& r) {
  switch (r.outcome) {
    case SearchOutcome::NotFound: return "not found";
    case SearchOutcome::Stopped: return "stopped";
    case SearchOutcome::Found: break;
  }
  const char* place = r.place == MatchPlace::BucketName ? "name" : r.place == MatchPlace::Key ? "key" : "value";
  return joinPath(r.path) + " in " + place + (r.wrapped ? " (wrapped)" : "");
}

class Search : public TempDB {
 protected:
  SearchResult find(const Path& from, SearchDirection dir, const std::string& text,
                    const SearchProgressFn& progress = {}) {
    SearchResult r;
    EXPECT_FALSE(handle_->View([&](vorp::Tx& tx) {
      r = searchTree(tx, from, dir, Needle(text), progress);
      return vorp::Error();
    }));
    return r;
  }
  std::string next(const Path& from, const std::string& text) {
    return describe(find(from, SearchDirection::Forward, text));
  }
  std::string prev(const Path& from, const std::string& text) {
    return describe(find(from, SearchDirection::Backward, text));
  }
  std::optional<Path> goTo(const Path& bucket, const std::string& text) {
    GoToResult r;
    EXPECT_FALSE(handle_->View([&](vorp::Tx& tx) {
      r = goToTarget(tx, bucket, text);
      return vorp::Error();
    }));
    if (r.outcome != GoToOutcome::Found) return std::nullopt;
    return r.path;
  }
};

// a/            (tree order: a, a/inner, a/inner/deep, a/inner/deep/k, a/inner/x, a/k1, a/k2)
//   inner/
//     deep/ k=needle in a haystack
//     x=Needle
//   k1=nothing  k2=has needle
// b/  needle=v
// needles/
std::vector<Node> sample() {
  return {
      {"a",
       {{"inner", {{"deep", {}, {{"k", "needle in a haystack"}}}}, {{"x", "Needle"}}}},
       {{"k1", "nothing"}, {"k2", "has needle"}}},
      {"b", {}, {{"needle", "v"}}},
      {"needles", {}, {}},
  };
}

TEST_F(Search, VisitsEveryMatchInTreeOrderThroughClosedAndNestedBuckets) {
  fill(sample());
  // 'n' from the top, repeatedly: sub-buckets (and all inside them) before the pairs.
  const char* order[] = {"a/inner/deep/k in value", "a/inner/x in value", "a/k2 in value", "b/needle in key",
                         "needles in name"};
  Path at;
  for (const char* want : order) {
    SearchResult r = find(at, SearchDirection::Forward, "needle");
    EXPECT_EQ(describe(r), want);
    at = r.path;
  }
  EXPECT_EQ(next(at, "needle"), "a/inner/deep/k in value (wrapped)");
  // 'N' goes the other way.
  EXPECT_EQ(prev({"a", "inner", "deep", "k"}, "needle"), "needles in name (wrapped)");
  EXPECT_EQ(prev({"needles"}, "needle"), "b/needle in key");
  EXPECT_EQ(prev({"b", "needle"}, "needle"), "a/k2 in value");
  EXPECT_EQ(prev({"a", "k2"}, "needle"), "a/inner/x in value");
  EXPECT_EQ(prev({"a", "k1"}, "needle"), "a/inner/x in value");
  EXPECT_EQ(prev({"a", "inner", "x"}, "needle"), "a/inner/deep/k in value");
}

TEST_F(Search, CaseRuleNamesAndNotFound) {
  fill(sample());
  // An upper-case letter makes the search exact.
  EXPECT_EQ(next({}, "Needle"), "a/inner/x in value");
  EXPECT_EQ(next({"a", "inner", "x"}, "Needle"), "a/inner/x in value (wrapped)");
  EXPECT_EQ(next({}, "NEEDLE"), "not found");
  EXPECT_EQ(prev({"b"}, "NEEDLE"), "not found");
  // Bucket names, at every depth.
  EXPECT_EQ(next({}, "dee"), "a/inner/deep in name");
  EXPECT_EQ(next({}, "INNER"), "not found");
  EXPECT_EQ(next({}, "inner"), "a/inner in name");
  // A match lies inside one name, key or value: never across a key and its value.
  EXPECT_EQ(next({}, "k1nothing"), "not found");
  EXPECT_EQ(next({}, "k2"), "a/k2 in key");
  // The key wins over the value of the same pair.
  EXPECT_EQ(next({"a", "inner", "deep"}, "k"), "a/inner/deep/k in key");
  EXPECT_EQ(next({"a", "inner", "deep"}, "stack"), "a/inner/deep/k in value");
}

TEST_F(Search, SubBucketsComeBeforePairsWhateverTheirKeys) {
  // Key order: a, b, c; tree order: m, m/b, m/b/k, m/a, m/c.
  fill({{"m", {{"b", {}, {{"k", "x"}}}}, {{"a", "x"}, {"c", "x"}}}});
  EXPECT_EQ(next({}, "x"), "m/b/k in value");
  EXPECT_EQ(next({"m", "b", "k"}, "x"), "m/a in value");
  EXPECT_EQ(next({"m", "a"}, "x"), "m/c in value");
  EXPECT_EQ(prev({"m", "c"}, "x"), "m/a in value");
  EXPECT_EQ(prev({"m", "a"}, "x"), "m/b/k in value");
  EXPECT_EQ(prev({}, "x"), "m/c in value");
  EXPECT_EQ(prev({"m"}, "x"), "m/c in value (wrapped)");
  EXPECT_EQ(prev({"m"}, "m"), "m in name (wrapped)");
}

TEST_F(Search, AStartTheFileNoLongerHoldsSearchesTheWholeFile) {
  fill(sample());
  EXPECT_EQ(next({"gone", "k"}, "needle"), "a/inner/deep/k in value");
  EXPECT_EQ(next({"a", "gone"}, "needle"), "a/inner/deep/k in value");
  EXPECT_EQ(prev({"a", "gone"}, "needle"), "needles in name");
  EXPECT_EQ(next({"a", "inner", "deep", "k", "below a pair"}, "needle"), "a/inner/deep/k in value");
}

TEST_F(Search, ReportsProgressAndStopsWhenAsked) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 20000; ++i) many.push_back({"key" + std::to_string(i), std::string(20, 'v')});
  fill({{"big", {}, many}});
  std::vector<SearchProgress> seen;
  SearchResult r = find({}, SearchDirection::Forward, "absent", [&](const SearchProgress& p) {
    seen.push_back(p);
    return true;
  });
  EXPECT_EQ(describe(r), "not found");
  ASSERT_GE(seen.size(), 3u);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GT(seen[i].entries, seen[i - 1].entries);
    EXPECT_GT(seen[i].bytes, seen[i - 1].bytes);
  }
  EXPECT_LE(seen.back().entries, 20000u);
  int calls = 0;
  r = find({"big"}, SearchDirection::Backward, "absent", [&](const SearchProgress&) { return ++calls < 2; });
  EXPECT_EQ(r.outcome, SearchOutcome::Stopped);
  EXPECT_EQ(calls, 2);
}

TEST_F(Search, ReportsProgressByBytesAmongBigValues) {
  // Six values of 6 MiB: calls come by bytes read, long before a few thousand entries.
  std::vector<std::pair<std::string, std::string>> huge;
  for (int i = 0; i < 6; ++i) huge.push_back({"h" + std::to_string(i), std::string(6 << 20, 'v')});
  fill({{"huge", {}, huge}});
  std::vector<SearchProgress> seen;
  SearchResult r = find({}, SearchDirection::Forward, "absent", [&](const SearchProgress& p) {
    seen.push_back(p);
    return true;
  });
  EXPECT_EQ(describe(r), "not found");
  ASSERT_GE(seen.size(), 2u);
  EXPECT_LT(seen.front().entries, 6u);
}

TEST_F(Search, GoToSeeksInTheBucketOrFollowsAPathFromTheTop) {
  fill(sample());
  const struct {
    Path bucket;
    const char* text;
    const char* want;  // nullptr: nothing there
  } cases[] = {
      {{"a"}, "k1", "a/k1"},       {{"a"}, "j", "a/k1"},          {{"a"}, "k10", "a/k2"},
      {{"a"}, "", "a/inner"},      {{"a"}, "z", nullptr},         {{"a", "inner"}, "a", "a/inner/deep"},
      {{}, "c", "needles"},        {{}, "", "a"},                 {{"gone"}, "a", nullptr},
      {{"b"}, "a → inner → x", "a/inner/x"},  {{"b"}, "a → inner → w", "a/inner/x"},
      {{"b"}, "a → inner → ", "a/inner/deep"}, {{"b"}, "a → gone → x", nullptr},
      {{"b"}, "b → needle", "b/needle"},      {{"b"}, "b → z", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joinPath(c.bucket) + " : " + c.text);
    const auto got = goTo(c.bucket, c.text);
    if (c.want) {
      ASSERT_TRUE(got);
      EXPECT_EQ(joinPath(*got), c.want);
    } else {
      EXPECT_FALSE(got);
    }
  }
}

// Pair i of the bucket "edges": key "K<i>", value "S<i>|...|E<i>." (a few are empty or
// span pages), with sub-buckets among the pairs: the bucket spans several leaf pages, whose
// pairs lie back to back in runs that end at the sub-buckets and the pages' ends.
Node edgesBucket() {
  Node n{"edges", {}, {}};
  for (int i = 1000; i < 1400; ++i) {
    const std::string id = std::to_string(i);
    std::string value = "S" + id + "|" + std::string(i % 7 * 9, '.') + "|E" + id + ".";
    if (i % 97 == 0) value.clear();
    if (i == 1200) value = "S" + id + "|" + std::string(9000, '.') + "|E" + id + ".";
    n.pairs.push_back({"K" + id, value});
  }
  for (int i = 1005; i < 1400; i += 37)
    n.subs.push_back({"K" + std::to_string(i) + "s", {}, {{"x", "y"}}});
  return n;
}

TEST_F(Search, FindsMatchesAtTheEdgesOfRunsAndPagesButNoneAcrossTwoEntries) {
  fill({edgesBucket()});
  size_t leaves = 0;
  EXPECT_FALSE(handle_->View([&](vorp::Tx& tx) {
    vorp::LeafCursor c(tx.Bucket(vorp::Bytes::of("edges")));
    for (auto l = c.First(); l; l = c.Next()) ++leaves;
    return vorp::Error();
  }));
  ASSERT_GE(leaves, 10u);
  for (int i = 1000; i < 1400; ++i) {
    SCOPED_TRACE(i);
    const std::string id = std::to_string(i), next = std::to_string(i + 1);
    const std::string at = "edges/K" + id;
    const bool empty = i % 97 == 0;
    for (SearchDirection dir : {SearchDirection::Forward, SearchDirection::Backward}) {
      auto find = [&](const std::string& text) { return describe(this->find({}, dir, text)); };
      // A key's first bytes and a value's last, whole keys, exactly and with case ignored.
      // The sub-bucket "K<i>s" comes before the pairs in tree order.
      const bool sub = i >= 1005 && (i - 1005) % 37 == 0;
      const std::string key =
          sub && dir == SearchDirection::Forward ? at + "s in name" : at + " in key";
      EXPECT_EQ(find("K" + id), key);
      EXPECT_EQ(find("k" + id), key);
      EXPECT_EQ(find("E" + id + "."), empty ? "not found" : at + " in value");
      EXPECT_EQ(find("s" + id + "|"), empty ? "not found" : at + " in value");
      // Across a key and its value, a value and the next key, or the ends of two pages.
      EXPECT_EQ(find("K" + id + "S"), "not found");
      EXPECT_EQ(find(id + ".K" + next), "not found");
      EXPECT_EQ(find("." + std::string("k") + next), "not found");
      EXPECT_EQ(find(id + "k" + next), "not found");
    }
  }
  // From each pair to the next holding a text that every value holds: runs are entered
  // and left one entry at a time.
  Path at{"edges", "K1000"};
  for (int i = 1001; i < 1400; ++i) {
    if (i % 97 == 0) continue;
    const SearchResult r = find(at, SearchDirection::Forward, "|e");
    ASSERT_EQ(describe(r), "edges/K" + std::to_string(i) + " in value");
    EXPECT_EQ(describe(find(r.path, SearchDirection::Backward, "|e")), joinPath(at) + " in value");
    at = r.path;
  }
}

// The flag of a sub-bucket's leaf element in the file.
constexpr uint32_t kBucketFlag = 0x01;

// A leaf page whose elements' data lie in reverse order, with a gap between them: the
// engine's writer never lays a page out so, but it is valid, and its entries are read as
// such (no run spans two of them).
std::string reversedLeafPage(uint64_t id, const std::vector<vorp_test::LeafEntry>& entries) {
  std::string page = vorp_test::leafPage(id, entries);
  page.resize(16 + 16 * entries.size());
  std::string data;
  std::vector<size_t> at(entries.size());
  for (size_t i = entries.size(); i-- > 0;) {
    data += "#";  // a gap
    at[i] = page.size() + data.size();
    data += entries[i].key + entries[i].value;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t pos = uint32_t(at[i] - (16 + 16 * i));
    std::memcpy(&page[16 + 16 * i + 4], &pos, 4);
  }
  return page + data;
}

TEST_F(Search, ReadsAPageWhoseDataIsNotBackToBack) {
  close();
  vorp_test::FileBuilder b = vorp_test::FileBuilder::standard(4096, 5);
  b.leaf(3, {{kBucketFlag, "r", vorp_test::bucketValue(4)}});
  b.poke(4 * 4096, reversedLeafPage(4, {{0, "a", "one"}, {0, "b", "two"}, {0, "c", "three"}}));
  b.writeTo(path_);
  reopen();
  EXPECT_EQ(dump(), "r/\nr/a=one\nr/b=two\nr/c=three\n");
  const struct {
    const char* text;
    const char* forward;
    const char* backward;
  } cases[] = {
      {"one", "r/a in value", "r/a in value"},
      {"b", "r/b in key", "r/b in key"},
      {"e", "r/a in value", "r/c in value"},
      {"thr", "r/c in value", "r/c in value"},
      // Neighbours in the page, not in the bucket: never one match.
      {"threeb", "not found", "not found"},
      {"#", "not found", "not found"},
      {"ctwo", "not found", "not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(next({}, c.text), c.forward);
    EXPECT_EQ(prev({}, c.text), c.backward);
  }
}

// A search inside a write transaction reads the writer's changed leaves entry by entry.
TEST_F(Search, ReadsAWritersChangedLeaves) {
  fill({edgesBucket()});
  EXPECT_FALSE(handle_->Update([&](vorp::Tx& tx) {
    vorp::Bucket* e = tx.Bucket(vorp::Bytes::of("edges"));
    EXPECT_FALSE(e->Put(vorp::Bytes::of("K1100"), vorp::Bytes::of("changed")));
    EXPECT_FALSE(e->Put(vorp::Bytes::of("K1300x"), vorp::Bytes::of("added")));
    for (const auto& [text, want] : {std::pair{"changed", "edges/K1100 in value"},
                                     {"added", "edges/K1300x in value"},
                                     {"E1100.", "not found"},
                                     {"E1301.", "edges/K1301 in value"}}) {
      EXPECT_EQ(describe(searchTree(tx, {}, SearchDirection::Forward, Needle(text))), want);
      EXPECT_EQ(describe(searchTree(tx, {}, SearchDirection::Backward, Needle(text))), want);
    }
    return vorp::Error();
  }));
}

// Random trees, random texts, every direction and many starting items, against counting
// along the flat list of items.
TEST_F(Search, AgreesWithTheFlatListOnRandomTrees) {
  static const char kBytes[] = "aAbB\xc3\xa9\n\xffz";
  const std::string alphabet(kBytes, sizeof kBytes - 1);
  std::mt19937 rng(11);
  auto text = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  // Distinct keys within one bucket, some shared by a sub-bucket and a pair elsewhere.
  auto fillBucket = [&](auto& self, Node& n, int depth) -> void {
    std::set<std::string> used;
    auto fresh = [&] {
      for (;;) {
        std::string k = text(1 + rng() % 3);
        if (used.insert(k).second) return k;
      }
    };
    const int subs = depth < 3 ? int(rng() % 4) : 0;
    for (int i = 0; i < subs; ++i) {
      Node s{fresh(), {}, {}};
      self(self, s, depth + 1);
      n.subs.push_back(std::move(s));
    }
    const int pairs = int(rng() % 6);
    for (int i = 0; i < pairs; ++i) n.pairs.push_back({fresh(), text(rng() % 30)});
  };
  for (int seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE("tree " + std::to_string(seed));
    std::vector<Node> top;
    std::set<std::string> names;
    for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i) {
      Node b{text(1 + rng() % 3), {}, {}};
      if (!names.insert(b.name).second) continue;
      fillBucket(fillBucket, b, 1);
      top.push_back(std::move(b));
    }
    if (seed % 3 == 0) {
      // A bucket over several leaf pages, with sub-buckets among its pairs.
      Node big{"big" + std::to_string(seed), {}, {}};
      for (int i = 0; i < 300; ++i) big.pairs.push_back({"p" + std::to_string(1000 + i), text(60)});
      for (int i = 0; i < 3; ++i) big.subs.push_back({"p" + std::to_string(1100 + 50 * i) + "s", {}, {{"k", text(5)}}});
      if (names.insert(big.name).second) top.push_back(std::move(big));
    }
    close();
    std::filesystem::remove(path_);
    reopen();
    fill(top);
    const std::vector<Item> items = flatten(top);
    for (int t = 0; t < 6; ++t) {
      std::string needle = text(1 + rng() % 2);
      if (t % 2) {
        const Item& it = items[rng() % items.size()];
        const std::string& src = it.bucket || rng() % 2 ? it.path.back() : it.value;
        if (!src.empty()) needle = src.substr(rng() % src.size(), 1 + rng() % 3);
      }
      const Needle n(needle);
      std::vector<ptrdiff_t> starts{-1};
      for (ptrdiff_t i = 0; i < ptrdiff_t(items.size()); ++i)
        if (items.size() < 60 || rng() % 8 == 0) starts.push_back(i);
      for (ptrdiff_t at : starts) {
        for (SearchDirection dir : {SearchDirection::Forward, SearchDirection::Backward}) {
          const Path from = at >= 0 ? items[size_t(at)].path : Path{};
          ASSERT_EQ(describe(find(from, dir, needle)), describe(expected(items, at, dir, n)))
              << "text '" << needle << "' from " << joinPath(from)
              << (dir == SearchDirection::Forward ? " forward" : " backward");
        }
      }
    }
  }
}

}  // namespace
}  // namespace model_test
