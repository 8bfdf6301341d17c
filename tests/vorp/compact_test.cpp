// The compacted copy: the same tree from a file image written through the sink, full pages,
// small buckets inline, no free pages, the sink's failures returned.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "tests/vorp/write_fixture.h"

namespace vorp_test {
namespace {

using vorp::Error;
using vorp::Tx;

class CompactTo : public WriteFixture {
 protected:
  // The copy as a file image (pieces placed at their offsets), and the length it reported.
  std::pair<std::string, int64_t> copy() {
    std::string image;
    int64_t len = 0;
    EXPECT_FALSE(db->View([&](Tx& tx) {
      auto [n, err] = tx.CompactTo([&](const uint8_t* p, size_t size, int64_t off) {
        if (image.size() < size_t(off) + size) image.resize(size_t(off) + size);
        std::memcpy(&image[size_t(off)], p, size);
        return Error();
      });
      len = n;
      return err;
    }));
    return {image, len};
  }

  // Opens the image as a file of its own: its content, stats and check findings.
  struct Opened {
    Content content;
    vorp::TxStats stats;
    std::vector<std::string> findings;
  };
  Opened open(const std::string& image) {
    const std::string other = path + ".copy";
    writeFile(other, image);
    auto [copy, err] = openDb(other, &sys);
    EXPECT_FALSE(err) << err.message();
    Opened o;
    if (copy) {
      EXPECT_FALSE(copy->View([&](Tx& tx) {
        o.content = read(tx);
        o.stats = tx.Stats();
        o.findings = checkFindings(tx);
        return Error();
      }));
    }
    copy.reset();
    ::unlink(other.c_str());
    return o;
  }

  static double leafFill(const vorp::TxStats& s) { return double(s.leafBytesUsed) / double(s.leafBytesTotal); }

  Content content() {
    Content c;
    EXPECT_FALSE(db->View([&](Tx& tx) {
      c = read(tx);
      return Error();
    }));
    return c;
  }
};

TEST_F(CompactTo, EmptyFile) {
  auto [image, len] = copy();
  EXPECT_EQ(len, int64_t(4 * ps));
  EXPECT_EQ(image.size(), 4 * ps);
  Opened o = open(image);
  EXPECT_EQ(o.content, Content());
  EXPECT_TRUE(o.findings.empty());
}

// Random trees of every shape: many pairs (branches), large values (overflow pages),
// small buckets (inline), nested buckets, empty buckets and values, after churn.
TEST_F(CompactTo, SameTreeInFullPages) {
  std::mt19937 rng(5);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 3; round++) {
    ASSERT_FALSE(db->Update([&](Tx& tx) {
      for (int b = 0; b < 6; b++) {
        std::string name = "b" + std::to_string(b);
        vorp::Bucket* bucket = tx.Bucket(B(name));
        if (!bucket) bucket = tx.CreateBucket(B(name)).first;
        bucket->FillPercent = 0.3;
        size_t n = b == 0 ? 3000 : pick(60);
        for (size_t i = 0; i < n; i++) {
          std::string key = "k" + std::to_string(pick(100000));
          size_t kind = pick(20);
          std::string value = kind == 0 ? "" : kind == 1 ? std::string(6000 + pick(9000), 'v') : std::string(pick(120), 'x');
          if (Error e = bucket->Put(B(key), B(value))) return e;
        }
        if (b % 2 == 1) {
          auto [child, e] = bucket->CreateBucket(B("sub" + std::to_string(round)));
          if (e) return e;
          for (size_t i = 0; i < pick(200); i++)
            if (Error e2 = child->Put(B("c" + std::to_string(i)), B(std::string(pick(50), 'c')))) return e2;
          if (Error e3 = child->CreateBucket(B("empty")).second) return e3;
        }
      }
      return Error();
    }));
    ASSERT_FALSE(db->Update([&](Tx& tx) {
      vorp::Bucket* b = tx.Bucket(B("b0"));
      for (int i = 0; i < 1000; i++)
        if (Error e = b->Delete(B("k" + std::to_string(pick(100000))))) return e;
      return Error();
    }));

    vorp::TxStats before;
    ASSERT_FALSE(db->View([&](Tx& tx) {
      before = tx.Stats();
      return Error();
    }));
    auto [image, len] = copy();
    EXPECT_EQ(size_t(len), image.size());
    Opened o = open(image);
    EXPECT_EQ(firstDifference(content(), o.content), "");
    EXPECT_TRUE(o.findings.empty()) << o.findings.front();
    EXPECT_EQ(o.stats.freePages, 0u);
    EXPECT_EQ(o.stats.pages, size_t(len) / ps);
    EXPECT_LE(o.stats.pages, before.pages);
    EXPECT_EQ(o.stats.inlineBuckets, before.inlineBuckets);
    EXPECT_EQ(o.stats.pagedBuckets, before.pagedBuckets);
    EXPECT_GE(leafFill(o.stats), leafFill(before));
  }
}

// Pairs put in random order fill about half of each leaf; the copy fills them.
TEST_F(CompactTo, LeavesFilled) {
  std::mt19937 rng(9);
  ASSERT_FALSE(db->Update([&](Tx& tx) {
    vorp::Bucket* b = tx.CreateBucket(B("b")).first;
    for (int i = 0; i < 3000; i++)
      if (Error e = b->Put(B("key" + std::to_string(rng())), B(std::string(100, 'v')))) return e;
    return Error();
  }));
  Opened o = open(copy().first);
  EXPECT_GT(leafFill(o.stats), 0.95);
  EXPECT_EQ(o.stats.pairs, 3000u);
}

TEST_F(CompactTo, SinkFailureAndWriterRefused) {
  ASSERT_FALSE(db->Update([](Tx& tx) { return tx.CreateBucket(B("x")).second; }));
  const Error full = Error::make("disk full");
  EXPECT_EQ(db->View([&](Tx& tx) {
    return tx.CompactTo([&](const uint8_t*, size_t, int64_t) { return full; }).second;
  }),
            full);
  auto [tx, err] = db->Begin(true);
  ASSERT_FALSE(err);
  EXPECT_TRUE(tx->CompactTo([](const uint8_t*, size_t, int64_t) { return Error(); }).second);
  ASSERT_FALSE(tx->Rollback());
}

}  // namespace
}  // namespace vorp_test
