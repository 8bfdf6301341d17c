/*
 * Runs the vorp tool in-process and builds and reads back the files its tests use. writeFile turns
 * a Content tree into nested buckets within one update, and contentOf opens such a file read-only
 * and gives the tree back. SetUp makes a new folder for each test, and TearDown removes it with
 * all it holds.
 */
#include "tests/vorptool/tool_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "vorptool/command.h"

namespace vorptool_test {

ToolResult vorp(const std::vector<std::string>& args, const std::string& in, vorp::Sys* platform) {
  std::vector<std::string> argv{"vorp"};
  argv.insert(argv.end(), args.begin(), args.end());
  ToolResult r;
  std::ostringstream err;
  vorptool::Input input(in);
  {
    // The inner block destroys out, which writes into r.out, before the result is returned.
    vorptool::Output out(&r.out);
    r.status = vorptool::runProgram(argv, {input, out, err}, platform);
  }
  r.err = err.str();
  return r;
}

Content contentOf(const std::string& path) {
  vorp::Options o;
  o.ReadOnly = true;
  auto [db, err] = vorp::DB::Open(path, 0600, &o);
  EXPECT_FALSE(err) << path << ": " << err.message();
  Content c;
  // EXPECT_FALSE above records a failure but does not return, so a failed open still gets here and
  // yields an empty tree.
  if (db) {
    EXPECT_FALSE(db->View([&](vorp::Tx& tx) {
      c = vorp_test::read(tx);
      return vorp::Error();
    }));
  }
  return c;
}

namespace {

vorp::Error fillBucket(vorp::Bucket& b, const Content& c, double fill) {
  b.FillPercent = fill;
  for (const auto& [k, v] : c.pairs)
    if (vorp::Error e = b.Put(vorp::Bytes::of(k), vorp::Bytes::of(v))) return e;
  for (const auto& [k, sub] : c.buckets) {
    auto [child, e] = b.CreateBucket(vorp::Bytes::of(k));
    if (e) return e;
    // The first error at any depth ends the whole walk.
    if ((e = fillBucket(*child, sub, fill))) return e;
  }
  return {};
}

}  // namespace

void writeFile(const std::string& path, const Content& content, double fill) {
  writeFile(path, [&](vorp::Tx& tx) {
    for (const auto& [k, sub] : content.buckets) {
      auto [b, e] = tx.CreateBucket(vorp::Bytes::of(k));
      if (e) return e;
      if ((e = fillBucket(*b, sub, fill))) return e;
    }
    return vorp::Error();
  });
}

void writeFile(const std::string& path, const std::function<vorp::Error(vorp::Tx&)>& fn) {
  auto [db, err] = vorp::DB::Open(path, 0600);
  ASSERT_FALSE(err) << err.message();
  db->NoSync = true;
  ASSERT_FALSE(db->Update(fn));
  ASSERT_FALSE(db->Close());
}

void ToolTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorptool-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and dir is set only after it
  // has succeeded.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
}

void ToolTest::TearDown() { std::filesystem::remove_all(dir); }

}  // namespace vorptool_test
