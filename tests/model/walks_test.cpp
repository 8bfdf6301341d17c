// Every walk of nested buckets (the whole tree's load, the search, the JSON export, the copy
// of a bucket, dump_tree's text) on a valid file nested deeper than the C++ stack would let
// a recursion go, and on small damaged files written page by page: each walk ends with a
// clear error or the engine's fatal stop, never a crash or a walk without end.
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/search.h"
#include "tests/model/fixture.h"
#include "tests/vorp/file_builder.h"
#include "tests/vorp/temp_file.h"
#include "tools/tree_text.h"
#include "vorp/fatal.h"

namespace model_test {
namespace {

using vorp::Bytes;
using vorp::Error;

// ---- valid nesting, deep

constexpr size_t kLevels = 10000;

// The engine's commit takes a frame of the C++ stack for every level of nesting it writes
// (a matter of its own); the writes of this test run on a thread with room for that, and
// every walk it tests on the test's own thread.
void onBigStack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, size_t(1) << 30), 0);
  pthread_t thread;
  auto run = [](void* f) -> void* {
    (*static_cast<const std::function<void()>*>(f))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

class DeepNesting : public TempDB {
 protected:
  // "top" holds "l", which holds "l", ... kLevels buckets in all; the last holds
  // "deepest" = "v". Written in one transaction.
  void SetUp() override {
    TempDB::SetUp();
    session_.reset();
    Error err;
    onBigStack([&] {
      err = handle_->Update([](vorp::Tx& tx) -> Error {
        auto [b, e] = tx.CreateBucket(Bytes::of("top"));
        for (size_t i = 1; !e && i < kLevels; ++i) std::tie(b, e) = b->CreateBucket(Bytes::of("l"));
        return e ? e : b->Put(Bytes::of("deepest"), Bytes::of("v"));
      });
    });
    ASSERT_FALSE(err) << err.message();
    session_ = std::make_unique<Session>(handle_.get());
  }

  static Path deepestPath(const std::string& top) {
    Path p{top};
    p.resize(kLevels, "l");
    p.push_back("deepest");
    return p;
  }
  static std::string deepJSON() {
    std::string s;
    for (size_t i = 1; i < kLevels; ++i) s += "{\"l\":";
    s += "{\"deepest\":\"v\"}";
    return s + std::string(kLevels - 1, '}');
  }
  std::string exported(const Path& path) {
    const std::string out = dir_ + "/out.json";
    const Error err = session().exportJSON(path, out);
    return err ? "error: " + err.message() : readFile(out);
  }
};

TEST_F(DeepNesting, EveryWalkGoesAllTheWayDown) {
  // (Each walk costs more than the depth: the engine looks for a nested bucket's root among
  // all of its outer buckets'.)
  const std::string text = dumpTree(*handle_);
  const std::string last = std::string(2 * kLevels, ' ') + "\"deepest\" = \"v\"\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);

  {
    const std::shared_ptr<Tree> tree = Tree::load(*handle_);
    auto [pair, err] = tree->getPairFromPath(deepestPath("top"));
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(pair->val(), "v");

    // A copy of the whole chain under another name, written back through the session (on
    // the big stack for the commit).
    Bucket* top = tree->getBucketFromPath({"top"}).item;
    top->setName("copy");
    Error copied;
    onBigStack([&] { copied = session().addBucketCopy({}, *top); });
    ASSERT_FALSE(copied) << copied.message();
  }  // the loaded tree, 10,000 levels deep, is destroyed here

  const Needle needle("deepest");
  const SearchResult found = session().search({}, SearchDirection::Forward, needle);
  ASSERT_EQ(found.outcome, SearchOutcome::Found);
  EXPECT_EQ(found.path, deepestPath("copy"));
  EXPECT_EQ(exported({"copy"}), deepJSON());

  // The session's own tree opened all the way down, carried over by a reload, renamed.
  ASSERT_TRUE(session().reveal(deepestPath("top")));
  EXPECT_EQ(session().tree()->visibleRowCount(), 1 + kLevels + 1);
  ASSERT_FALSE(session().renameBucket({"top"}, "renamed"));
  EXPECT_EQ(session().tree()->visibleIndexOf(deepestPath("renamed")), 1 + kLevels);
}

// The sizes screen's listing on the deepest bucket and the detail pane's subtree of the top
// one, a slice at a time as their jobs run them: each slice's work is bounded, and the
// walk down the chain to the deepest bucket is made once, not once per level.
TEST_F(DeepNesting, SizesAtTheBottomOfTheChainAreWorkedOutASliceAtATime) {
  Path deepest = deepestPath("top");
  deepest.pop_back();  // the last bucket, which holds the pair
  SizeCache& sizes = session().sizes();
  size_t slices = 0;
  auto slice = [&] {
    ++slices;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  };
  while (!sizes.measureListing(deepest, slice()).done) ASSERT_LT(slices, 100000u);
  const SizeListing& l = *sizes.listing(deepest);
  EXPECT_FALSE(l.err) << l.err.message();
  EXPECT_TRUE(l.children.empty());
  EXPECT_EQ(l.total().pairs, 1u);
  Path above = deepest;
  above.pop_back();
  while (!sizes.measureListing(above, slice()).done) ASSERT_LT(slices, 100000u);
  ASSERT_EQ(sizes.listing(above)->children.size(), 1u);
  EXPECT_EQ(sizes.listing(above)->total().pairs, 1u);
  EXPECT_EQ(sizes.listing(above)->total().buckets, 1u);
  while (!sizes.measureSubtree({"top"}, slice()).done) ASSERT_LT(slices, 100000u);
  EXPECT_EQ(sizes.subtree({"top"})->size.pairs, 1u);
  EXPECT_EQ(sizes.subtree({"top"})->size.buckets, kLevels - 1);
}

// ---- damaged files, page by page: the top level on page 3, buckets on pages 4 and up

using vorp_test::bucketValue;
using vorp_test::FileBuilder;
using vorp_test::LeafEntry;
constexpr uint32_t kBucketFlag = 0x01;

LeafEntry sub(std::string name, uint64_t root) {
  return {kBucketFlag, std::move(name), bucketValue(root)};
}
LeafEntry pair(std::string key, std::string value) { return {0, std::move(key), std::move(value)}; }

FileBuilder image(const std::vector<std::vector<LeafEntry>>& leaves) {
  FileBuilder b = FileBuilder::standard(4096, 3 + leaves.size());
  for (size_t i = 0; i < leaves.size(); ++i) b.leaf(3 + i, leaves[i]);
  return b;
}

// What one walk makes of the file at path, as text.
using WalkFn = std::string (*)(const std::string& path);

std::string withSession(const std::string& path,
                        const std::function<std::string(Session&, vorp::DB&)>& fn) {
  auto [db, err] = vorp::DB::Open(path, 0600);
  if (err) return "open: " + err.message();
  std::string out;
  {
    Session session(db.get());
    out = fn(session, *db);
  }
  if (vorp::Error e = db->Close()) return "close: " + e.message();
  return out;
}

std::string loadWalk(const std::string& path) {
  return withSession(path, [](Session&, vorp::DB& db) {
    std::vector<Path> rows;
    const std::shared_ptr<Tree> tree = Tree::load(db);
    for (Bucket& b : tree->buckets()) {
      for (Bucket& c : b.buckets()) rows.push_back(c.path());
      for (Pair& p : b.pairs()) rows.push_back(p.path());
    }
    return joinRows(rows);
  });
}

std::string searchWalk(const std::string& path) {
  return withSession(path, [](Session& s, vorp::DB&) {
    const SearchResult r = s.search({}, SearchDirection::Forward, Needle("nowhere"));
    return r.outcome == SearchOutcome::Found ? "found " + joinPath(r.path)
                                             : std::string("not found");
  });
}

std::string exportWalk(const std::string& path) {
  return withSession(path, [&](Session& s, vorp::DB&) {
    const std::string out = path + ".json";
    const Error err = s.exportJSON({"a"}, out);
    std::string text = err ? "error: " + err.message() : readFile(out);
    std::remove(out.c_str());
    return text;
  });
}

std::string copyWalk(const std::string& path) {
  return withSession(path, [](Session& s, vorp::DB&) {
    Bucket* a = s.tree()->getBucket("a").item;
    a->setName("c");
    const Error err = s.addBucketCopy({}, *a);
    return err ? "error: " + err.message() : std::string("copied");
  });
}

std::string dumpWalk(const std::string& path) {
  return withSession(path, [](Session&, vorp::DB& db) { return dumpTree(db); });
}

// What the five walks (load, search, json, copy, dump) give; "fatal: " and a regex of the
// message for a walk that must end in the engine's fatal stop.
struct Shape {
  const char* name;
  FileBuilder file;
  std::array<std::string, 5> want;
};

std::array<std::string, 5> allFatal(const std::string& message) {
  const std::string f = "fatal: " + message;
  return {f, f, f, f, f};
}

std::vector<Shape> shapes() {
  const std::string shared = "damaged file: bucket \"q\" shares its pages with another bucket";
  return {
      // "a" holds "self", whose header names a's own root page.
      {"SelfContaining", image({{sub("a", 4)}, {pair("k", "v"), sub("self", 4)}}),
       allFatal("page 4: bucket nested inside itself")},
      {"RootBeyondTheEnd", image({{sub("a", 99)}}), allFatal("page 99 lies outside the file")},
      // "p" and "q" inside "a" name the same root page: "q" would be read a second time. A
      // walk with no way to report an error stops the program.
      {"SharedSubtree",
       image({{sub("a", 4)}, {sub("p", 5), sub("q", 5)}, {pair("k", "v")}}),
       {"fatal: " + shared, "fatal: " + shared, "error: " + shared, "error: " + shared,
        "error: " + shared + "\n"}},
      // A pair keyed "dup" comes first: looked up by its name, the bucket "dup" cannot be
      // opened, and every walk leaves it out (dump_tree still names it).
      {"BucketThatCannotBeOpened",
       image({{sub("a", 4)}, {pair("dup", "v"), sub("dup", 5)}, {pair("k", "nowhere")}}),
       {"a/dup", "not found", "{\"dup\":\"v\"}", "copied",
        "\"a\"/\n  \"dup\" = \"v\"\n  \"dup\"/\n"}},
      // A pair at the top level, which holds buckets only: the tree shows it as an empty
      // bucket and the dump as the pair it is.
      {"PairAtTheTopLevel", image({{pair("a", "1")}}),
       {"", "not found", "error: exportValue: Invalid Bucket", "copied", "\"a\" = \"1\"\n"}},
  };
}

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class DamagedWalks : public testing::TestWithParam<Shape> {};

TEST_P(DamagedWalks, EndWithAClearErrorOrAFatalStop) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  const Shape& shape = GetParam();
  vorp_test::TempFile file;
  const std::array<std::pair<const char*, WalkFn>, 5> walks{{{"load", loadWalk},
                                                             {"search", searchWalk},
                                                             {"json", exportWalk},
                                                             {"copy", copyWalk},
                                                             {"dump", dumpWalk}}};
  for (size_t i = 0; i < walks.size(); ++i) {
    SCOPED_TRACE(walks[i].first);
    shape.file.writeTo(file.path);  // afresh: the copy changes the file
    const std::string& want = shape.want[i];
    if (want.rfind("fatal: ", 0) == 0)
      EXPECT_EXIT(walks[i].second(file.path), testing::ExitedWithCode(vorp::kFatalExitStatus),
                  want.substr(7));
    else
      EXPECT_EQ(walks[i].second(file.path), want);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DamagedWalks, testing::ValuesIn(shapes()),
                         [](const testing::TestParamInfo<Shape>& info) { return info.param.name; });

}  // namespace
}  // namespace model_test
