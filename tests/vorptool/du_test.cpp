// vorp du on a file of paged and inline buckets: the lines, their order, the levels, the
// human units and the JSON form, each size as the engine measures that bucket; the file's
// free pages after the top level's total.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/byte_size.h"
#include "tests/vorptool/tool_fixture.h"

namespace vorptool_test {
namespace {

// "big" (paged: 400 pairs) holding "deep" (paged: 200 pairs) and "tiny" (inline: 1 pair);
// "mid" (paged: 150 pairs); "empty" (inline, nothing).
vorp::Error fill(vorp::Tx& tx) {
  // Starting at 1000 keeps all keys the same length, k1000 to k1399 for the largest call, so they
  // are inserted in byte order.
  auto put = [](vorp::Bucket* b, int n) {
    for (int i = 0; i < n; i++)
      if (vorp::Error e = b->Put(vorp::Bytes::of("k" + std::to_string(1000 + i)),
                                 vorp::Bytes::of(std::string(60, 'v'))))
        return e;
    return vorp::Error();
  };
  auto [big, e1] = tx.CreateBucket(vorp::Bytes::of("big"));
  if (e1) return e1;
  if (vorp::Error e = put(big, 400)) return e;
  auto [deep, e2] = big->CreateBucket(vorp::Bytes::of("deep"));
  if (e2) return e2;
  if (vorp::Error e = put(deep, 200)) return e;
  auto [tiny, e3] = big->CreateBucket(vorp::Bytes::of("tiny"));
  if (e3) return e3;
  if (vorp::Error e = put(tiny, 1)) return e;
  auto [mid, e4] = tx.CreateBucket(vorp::Bytes::of("mid"));
  if (e4) return e4;
  if (vorp::Error e = put(mid, 150)) return e;
  return tx.CreateBucket(vorp::Bytes::of("empty")).second;
}

class Du : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    path = file("du.vorp");
    writeFile(path, fill);
  }

  // The engine's measure of the bucket at names (none: the top level).
  vorp::SubtreeSize measured(const std::vector<std::string>& names) {
    auto [db, err] = vorp::DB::Open(path, 0600);
    EXPECT_FALSE(err);
    vorp::SubtreeSize s;
    EXPECT_FALSE(db->View([&](vorp::Tx& tx) {
      vorp::Bucket* b = tx.Root();
      for (const std::string& n : names) b = b->Nested(vorp::Bytes::of(n));
      auto [size, e] = tx.Measure(b);
      s = size;
      return e;
    }));
    return s;
  }
  // The file's free pages as Stats counts them.
  vorp::TxStats stats() {
    auto [db, err] = vorp::DB::Open(path, 0600);
    EXPECT_FALSE(err);
    vorp::TxStats s;
    EXPECT_FALSE(db->View([&](vorp::Tx& tx) {
      s = tx.Stats();
      return vorp::Error();
    }));
    return s;
  }
  // The line after the top level's total.
  std::string freeLine(bool human = false) {
    const vorp::TxStats s = stats();
    const uint64_t bytes = s.freePages * s.pageSize;
    return (human ? base::humanBytes(bytes) : std::to_string(bytes)) + "\t0\t(" +
           std::to_string(s.freePages) + " free pages; vorp compact gives them back)\n";
  }
  std::string line(const std::vector<std::string>& names, const std::string& shown,
                   bool human = false) {
    const vorp::SubtreeSize s = measured(names);
    return (human ? base::humanBytes(s.bytes) : std::to_string(s.bytes)) + "\t" +
           std::to_string(s.pairs) + "\t" + shown + "\n";
  }

  std::string path;
};

TEST_F(Du, LinesLevelsAndUnits) {
  const std::string big = line({"big"}, "big"), mid = line({"mid"}, "mid"),
                    empty = line({"empty"}, "empty"), deep = line({"big", "deep"}, "big/deep"),
                    tiny = line({"big", "tiny"}, "big/tiny");
  ASSERT_GT(measured({"big"}).bytes, measured({"mid"}).bytes);
  ASSERT_GT(measured({"mid"}).bytes, 0u);
  EXPECT_EQ(measured({"empty"}).bytes, 0u);
  EXPECT_EQ(measured({"big"}).pairs, 601u);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"du", path}, big + mid + empty + line({}, path) + freeLine()},
      {{"du", "-d", "2", path}, big + deep + tiny + mid + empty + line({}, path) + freeLine()},
      {{"du", "-d=0", path}, line({}, path) + freeLine()},
      {{"du", "-h", "-d=0", path}, line({}, path, true) + freeLine(true)},
      {{"du", path, "big"}, deep + tiny + big},
      {{"du", "-d", "5", path, "big", "tiny"}, tiny},
      {{"du", "-h", path, "big"},
       line({"big", "deep"}, "big/deep", true) + line({"big", "tiny"}, "big/tiny", true) +
           line({"big"}, "big", true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ToolResult r = vorp(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  // The total is what the whole measure of the top level says: every page once.
  EXPECT_EQ(measured({}).pairs, 751u);
}

TEST_F(Du, Json) {
  const vorp::SubtreeSize deep = measured({"big", "deep"}), big = measured({"big"});
  ToolResult r = vorp({"du", "-json", path, "big"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto object = [](const std::string& names, const vorp::SubtreeSize& s) {
    return "{\"path\": [" + names + "], \"bytes\": " + std::to_string(s.bytes) +
           ", \"pairs\": " + std::to_string(s.pairs) +
           ", \"buckets\": " + std::to_string(s.buckets) +
           ", \"branch_pages\": " + std::to_string(s.branchPages) +
           ", \"leaf_pages\": " + std::to_string(s.leafPages) +
           ", \"overflow_pages\": " + std::to_string(s.overflowPages) +
           ", \"key_bytes\": " + std::to_string(s.keyBytes) +
           ", \"value_bytes\": " + std::to_string(s.valueBytes) + "}";
  };
  EXPECT_EQ(r.out, "[\n" + object("\"big\", \"deep\"", deep) + ",\n" +
                       object("\"big\", \"tiny\"", measured({"big", "tiny"})) + ",\n" +
                       object("\"big\"", big) + "\n]\n");
  EXPECT_EQ(vorp({"du", "-json", "-d", "0", path, "big", "tiny"}).out.substr(0, 2), "[\n");
  // The top level's total is followed by the file's free pages.
  const vorp::TxStats st = stats();
  const std::string top = vorp({"du", "-json", "-d", "0", path}).out;
  EXPECT_EQ(top, "[\n" + object("", measured({})) + ",\n{\"free_pages\": " +
                     std::to_string(st.freePages) + ", \"bytes\": " +
                     std::to_string(st.freePages * st.pageSize) + "}\n]\n");
}

// Pages freed by deleting most of the file are a line of their own, what vorp stats counts,
// and a compacted copy has none.
TEST_F(Du, FreePagesAfterADelete) {
  ASSERT_EQ(vorp({"delete", "-r", path, "big"}).status, 0);
  const vorp::TxStats s = stats();
  EXPECT_GT(s.freePages, 5u);
  ToolResult r = vorp({"du", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, line({"mid"}, "mid") + line({"empty"}, "empty") + line({}, path) + freeLine());
  const std::string small = file("small.vorp");
  ASSERT_EQ(vorp({"compact", path, small}).status, 0);
  path = small;
  EXPECT_EQ(vorp({"du", "-d", "0", small}).out, line({}, small) + freeLine());
  EXPECT_EQ(stats().freePages, 0u);
}

TEST_F(Du, Refusals) {
  const struct {
    std::vector<std::string> args;
    int status;
    // Compared with the start of the error output only, so that usage text or other detail may
    // follow. Status 2 goes with a bad option value, 1 with a file or bucket that cannot be found.
    std::string errPrefix;
  } cases[] = {
      {{"du", "-d", "x", path},
       2,
       "invalid value \"x\" for flag -d: a number of levels (0 or more)\nUsage: vorp du"},
      {{"du", "-d", "-1", path}, 2, "invalid value \"-1\" for flag -d"},
      {{"du", path, "nope"}, 1, "vorp: " + path + ": no bucket nope\n"},
      {{"du", file("missing.vorp")},
       1,
       "vorp: " + file("missing.vorp") + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errPrefix);
    ToolResult r = vorp(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, c.errPrefix.size()), c.errPrefix);
    // A refused run prints nothing on standard output.
    EXPECT_EQ(r.out, "");
  }
  // -h is du's switch; -help asks for the usage, which is then the answer.
  ToolResult help = vorp({"du", "-help"});
  EXPECT_EQ(help.status, 0);
  // 42 is the length of the expected line with its newline; change the two together.
  EXPECT_EQ(help.out.substr(0, 42), "Usage: vorp du [OPTIONS] FILE [BUCKET...]\n");
  EXPECT_EQ(help.err, "");
  // The option list names them, -d with its default.
  const std::string usage = vorp({"help", "du"}).out;
  EXPECT_NE(
      usage.find("  -d levels\n    \tlist buckets down to this many levels below (default 1)\n"),
      std::string::npos)
      << usage;
  EXPECT_NE(usage.find("  -h\tsizes in B, KiB, MiB, GiB\n"), std::string::npos) << usage;
}

}  // namespace
}  // namespace vorptool_test
