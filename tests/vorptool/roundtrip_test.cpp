// dump | load gives the same tree, byte for byte in every key and value, over random trees
// with keys that are not UTF-8, escapes, empty values, large values, empty buckets and deep
// nesting; and a second dump is the same text. The browser's JSON export read back by
// load -plain gives the same tree for UTF-8 data.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "base/quote.h"
#include "model/session.h"
#include "tests/vorptool/tool_fixture.h"

namespace vorptool_test {
namespace {

class Random {
 public:
  // utf8Only: every key and value is valid UTF-8.
  explicit Random(uint32_t seed, bool utf8Only = false) : rng_(seed), utf8Only_(utf8Only) {}
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  // Bytes of all kinds: ASCII with characters JSON escapes, multi-byte UTF-8, and bytes
  // that make the text invalid UTF-8.
  std::string bytes(size_t maxLen, bool allowEmpty) {
    static const std::string pieces[] = {"a", "Z", "0", " ", "\"", "\\", "/", "\n", "\t", std::string(1, '\0'),
                                         "\x1f", "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                         "\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf"};
    size_t len = below(maxLen + 1);
    if (!allowEmpty && len == 0) len = 1;
    std::string s;
    bool plain = utf8Only_ || below(3) == 0;  // some strings stay valid UTF-8 throughout
    while (s.size() < len) s += pieces[below(plain ? 15 : std::size(pieces))];
    return s;
  }

  Content tree(int depth) {
    Content c;
    size_t entries = below(depth > 3 ? 3 : 8);
    for (size_t i = 0; i < entries; i++) {
      std::string key = bytes(12, false);
      if (c.pairs.count(key) || c.buckets.count(key)) continue;
      if (depth < 6 && below(3) == 0) {
        c.buckets[key] = tree(depth + 1);
      } else {
        size_t kind = below(10);
        c.pairs[key] = kind == 0 ? std::string() : kind == 1 ? std::string(5000 + below(5000), 'v') : bytes(40, true);
      }
    }
    return c;
  }

 private:
  std::mt19937 rng_;
  bool utf8Only_;
};

// The top level holds buckets only; one of them is a chain 60 buckets deep.
Content randomFile(uint32_t seed, bool utf8Only = false) {
  Random r(seed, utf8Only);
  Content top;
  for (size_t i = 0, n = 1 + r.below(5); i < n; i++) top.buckets[r.bytes(10, false)] = r.tree(0);
  Content* deep = &top.buckets["deep"];
  for (int i = 0; i < 60; i++) deep = &deep->buckets[std::to_string(i)];
  deep->pairs["bottom"] = "";
  return top;
}

class RoundTrip : public ToolTest {};

TEST_F(RoundTrip, RandomTrees) {
  for (uint32_t seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string a = file("a" + std::to_string(seed)), b = file("b" + std::to_string(seed));
    const Content model = randomFile(seed);
    writeFile(a, model);
    ToolResult d = vorp({"dump", a});
    ASSERT_EQ(d.status, 0) << d.err;
    ToolResult l = vorp({"load", b}, d.out);
    ASSERT_EQ(l.status, 0) << l.err;
    Content got = contentOf(b);
    EXPECT_EQ(vorp_test::firstDifference(model, got), "");
    EXPECT_EQ(vorp({"dump", b}).out, d.out);
  }
}

// One bucket's dump loaded under another path of a new file.
TEST_F(RoundTrip, BucketUnderAnotherPath) {
  const Content model = randomFile(7);
  const std::string a = file("a"), b = file("b");
  writeFile(a, model);
  const std::string name = model.buckets.begin()->first;
  ToolResult d = vorp({"dump", a, name});
  ASSERT_EQ(d.status, 0) << d.err;
  ASSERT_EQ(vorp({"load", b, "x", "y"}, d.out).status, 0);
  Content want;
  want.buckets["x"].buckets["y"] = model.buckets.begin()->second;
  EXPECT_EQ(vorp_test::firstDifference(want, contentOf(b)), "");
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// What 'X' writes (the session's export) of each top-level bucket, and of a pair, read back
// by load -plain into a new file under the same names, is the same tree.
TEST_F(RoundTrip, BrowserExportLoadsBackPlain) {
  for (uint32_t seed = 1; seed <= 20; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string a = file("a" + std::to_string(seed)), b = file("b" + std::to_string(seed));
    const std::string json = file("x" + std::to_string(seed) + ".json");
    Content model = randomFile(seed, true);
    writeFile(a, model);
    auto [db, err] = vorp::DB::Open(a, 0600);
    ASSERT_FALSE(err) << err.message();
    Session session(db.get());
    for (const auto& [name, bucket] : model.buckets) {
      ASSERT_TRUE(session.exportJSON({name}, json).ok());
      // Quoted, the one form that gives any name.
      ToolResult l = vorp({"load", "-plain", b, base::quoteString(name)}, readFile(json));
      ASSERT_EQ(l.status, 0) << l.err;
    }
    // One pair, under a bucket of its own.
    const auto withPair =
        std::find_if(model.buckets.begin(), model.buckets.end(),
                     [](const auto& entry) { return !entry.second.pairs.empty(); });
    if (withPair != model.buckets.end()) {
      const auto& [key, value] = *withPair->second.pairs.begin();
      ASSERT_TRUE(session.exportJSON({withPair->first, key}, json).ok());
      ToolResult l = vorp({"load", "-plain", b, "one pair"}, readFile(json));
      ASSERT_EQ(l.status, 0) << l.err;
      model.buckets["one pair"].pairs[key] = value;
    }
    EXPECT_EQ(vorp_test::firstDifference(model, contentOf(b)), "");
  }
}

}  // namespace
}  // namespace vorptool_test
