// compact after deleting 90% of the pairs: the same tree, in a file no larger than a fresh
// load of what remains. The suite runs it on COMPACT_PAIRS pairs; the slow label runs it on
// a million.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/vorptool/tool_fixture.h"

#ifndef COMPACT_PAIRS
// An override must be a multiple of 10: the test keeps pairs 0, 10, 20 and so on, and then expects
// n / 10 of them. With 20000 both are 2000; with 25, three would remain against an expected 2.
#define COMPACT_PAIRS 20000
#endif

namespace vorptool_test {
namespace {

int64_t sizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Zero-padding to nine digits makes byte order the same as numeric order, so the pairs go in
// sorted: key-000000009 comes before key-000000010.
std::string key(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "key-%09d", i);
  return buf;
}

class Compact : public ToolTest {};

TEST_F(Compact, AfterDeletingNinetyPercent) {
  const int n = COMPACT_PAIRS;
  const std::string src = file("src.vorp"), dst = file("dst.vorp"), fresh = file("fresh.vorp");
  {
    // The handle goes out of scope with this block, before contentOf and the tool open src.
    auto [db, err] = vorp::DB::Open(src, 0600);
    ASSERT_FALSE(err);
    db->NoSync = true;
    const std::string value(100, 'v');
    ASSERT_FALSE(db->Update([&](vorp::Tx& tx) {
      auto [b, e] = tx.CreateBucket(vorp::Bytes::of("pairs"));
      for (int i = 0; !e && i < n; i++) e = b->Put(vorp::Bytes::of(key(i)), vorp::Bytes::of(value));
      // A nested bucket and an empty value must survive the compaction too; firstDifference below
      // covers both.
      if (!e) e = b->CreateBucket(vorp::Bytes::of("nested")).first->Put(vorp::Bytes::of("k"), vorp::Bytes::of(""));
      return e;
    }));
    // Deleting in a second transaction means all n pairs were committed to src first, which the
    // final size comparison relies on.
    ASSERT_FALSE(db->Update([&](vorp::Tx& tx) {
      vorp::Bucket* b = tx.Bucket(vorp::Bytes::of("pairs"));
      for (int i = 0; i < n; i++)
        if (i % 10 != 0)
          if (vorp::Error e = b->Delete(vorp::Bytes::of(key(i)))) return e;
      return vorp::Error();
    }));
  }
  const Content remaining = contentOf(src);
  ASSERT_EQ(remaining.buckets.at("pairs").pairs.size(), size_t(n / 10));

  ToolResult r = vorp({"compact", src, dst});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, src + ": " + std::to_string(sizeOf(src)) + " bytes\n" + dst + ": " + std::to_string(sizeOf(dst)) +
                       " bytes\n");
  EXPECT_EQ(vorp_test::firstDifference(remaining, contentOf(dst)), "");
  EXPECT_EQ(vorp({"check", dst}).out, "OK\n");

  writeFile(fresh, remaining);
  EXPECT_LE(sizeOf(dst), sizeOf(fresh));
  EXPECT_LT(sizeOf(dst), sizeOf(src));
}

}  // namespace
}  // namespace vorptool_test
