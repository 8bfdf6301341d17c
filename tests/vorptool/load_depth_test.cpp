// Deep dumps: nesting up to the cap loads, and a deep dump loads back the same; one level more, or
// a dump 100,000 levels deep, is refused at the line where it goes too deep, with no file left
// behind and an existing file unchanged. The same for the browser's export (load -plain).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/vorp/fault_sys.h"
#include "tests/vorptool/tool_fixture.h"

namespace vorptool_test {
namespace {

constexpr int kCap = 10000;
// Deep enough to need no recursion anywhere, shallow enough that the dump, indented two
// spaces a level, stays small.
constexpr int kRoundTrip = 1000;

// A chain of levels buckets named "a", one a line, with the pair k at the bottom.
std::string chain(int levels) {
  std::string s = "{\"bucket\": [";
  for (int i = 0; i < levels; i++) s += "{\"key\": \"a\", \"bucket\": [\n";
  s += "{\"key\": \"k\", \"value\": \"v\"}";
  for (int i = 0; i < levels; i++) s += "]}";
  return s + "]}\n";
}

// The same chain as the browser's export writes it, one level a line.
std::string plainChain(int levels) {
  std::string s = "{";
  for (int i = 0; i < levels; i++) s += "\"a\":{\n";
  s += "\"k\":\"v\"";
  for (int i = 0; i < levels; i++) s += "}";
  return s + "}\n";
}

std::string refusal(const std::string& path, int line) {
  return "vorp: " + path + ": standard input: line " + std::to_string(line) +
         ": nesting deeper than " + std::to_string(kCap) + " levels (nothing loaded)\n";
}

class LoadDepth : public ToolTest {};

TEST_F(LoadDepth, AtTheCapLoads) {
  const std::string g = file("g");
  ASSERT_EQ(vorp({"load", g}, chain(kCap)).status, 0);
  ASSERT_EQ(vorp({"load", "-plain", file("plain")}, plainChain(kCap)).status, 0);
  EXPECT_EQ(vorp({"dump", file("plain")}).out, vorp({"dump", g}).out);
  // Walked through the engine, which needs no recursion for it.
  auto [db, err] = vorp::DB::Open(g, 0600);
  ASSERT_FALSE(err) << err.message();
  ASSERT_FALSE(db->View([&](vorp::Tx& tx) {
    vorp::Bucket* b = tx.Bucket(vorp::Bytes::of("a"));
    for (int i = 1; b && i < kCap; i++) b = b->Nested(vorp::Bytes::of("a"));
    EXPECT_EQ(b ? b->Get(vorp::Bytes::of("k")).view() : "(missing)", "v");
    return vorp::Error();
  }));
}

TEST_F(LoadDepth, DeepDumpsLoadBackTheSame) {
  const std::string g = file("g"), h = file("h");
  ASSERT_EQ(vorp({"load", g}, chain(kRoundTrip)).status, 0);
  ToolResult d = vorp({"dump", g});
  ASSERT_EQ(d.status, 0) << d.err;
  ASSERT_EQ(vorp({"load", h}, d.out).status, 0);
  EXPECT_EQ(vorp({"dump", h}).out, d.out);
}

struct TooDeep {
  const char* name;
  int levels;
  std::vector<std::string> under;  // the path the dump is loaded under
  int line;                        // where it goes too deep
  bool plain = false;              // the browser's export, for load -plain
};

// The cap counts the levels of the path the dump is loaded under.
const TooDeep kTooDeep[] = {
    {"OneMore", kCap + 1, {}, kCap + 1},
    {"UnderAPath", kCap, {"p", "q"}, kCap - 1},
    {"HundredThousand", 100000, {}, kCap + 1},
    {"PlainOneMore", kCap + 1, {}, kCap + 1, true},
    {"PlainUnderAPath", kCap, {"p", "q"}, kCap - 1, true},
};

TEST_F(LoadDepth, DeeperIsRefusedAndLeavesNothing) {
  const std::string existing = file("existing");
  writeFile(existing, Content{.pairs = {},
                              .buckets = {{"b", Content{.pairs = {{"k", "v"}}, .buckets = {}}}}});
  const std::string before = vorp_test::readFile(existing);
  for (const TooDeep& c : kTooDeep) {
    SCOPED_TRACE(c.name);
    const std::string dump = c.plain ? plainChain(c.levels) : chain(c.levels);
    for (const std::string& target : {file("new"), existing}) {
      std::vector<std::string> args{"load"};
      if (c.plain) args.push_back("-plain");
      args.push_back(target);
      args.insert(args.end(), c.under.begin(), c.under.end());
      ToolResult r = vorp(args, dump);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, refusal(target, c.line));
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"existing"});
    EXPECT_EQ(vorp_test::readFile(existing), before);
  }
}

}  // namespace
}  // namespace vorptool_test
