#include "inodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace vorp_test {
namespace {

using vorp::Bytes;
using vorp::Inode;
using vorp::Inodes;

// Keys of fixed width so that string order is key order; the strings outlive the views.
struct Keys {
  std::deque<std::string> store;
  Bytes at(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "k%07d", i);
    store.emplace_back(buf);
    return Bytes::of(store.back());
  }
};

std::vector<std::string> keysOf(const Inodes& in) {
  std::vector<std::string> out;
  for (const Inode& e : in) out.push_back(e.key.str());
  return out;
}

std::vector<std::string> keysOf(const std::vector<Inode>& in) {
  std::vector<std::string> out;
  for (const Inode& e : in) out.push_back(e.key.str());
  return out;
}

size_t refLowerBound(const std::vector<Inode>& v, Bytes k) {
  return size_t(std::lower_bound(v.begin(), v.end(), k, [](const Inode& in, Bytes key) {
                  return in.key.compare(key) < 0;
                }) - v.begin());
}

// Many blocks' worth of random inserts and erases, checked against a flat array after
// every step that changes the block layout and in full at the end.
TEST(InodesTest, MatchesAFlatArrayUnderRandomInsertsAndErases) {
  Keys keys;
  Inodes in;
  std::vector<Inode> ref;
  std::mt19937 rng(7);
  const int n = int(Inodes::maxBlock) * 20;
  for (int step = 0; step < 3 * n; ++step) {
    Bytes k = keys.at(int(rng() % uint32_t(2 * n)));
    size_t pos = in.lowerBound(k);
    ASSERT_EQ(pos, refLowerBound(ref, k));
    bool exists = pos < in.size() && in[pos].key.compare(k) == 0;
    if (exists && rng() % 3 == 0) {
      in.erase(in.begin() + std::ptrdiff_t(pos));
      ref.erase(ref.begin() + std::ptrdiff_t(pos));
    } else if (!exists) {
      Inode e;
      e.key = k;
      e.pgid = uint64_t(step);
      in.insert(in.begin() + std::ptrdiff_t(pos), e);
      ref.insert(ref.begin() + std::ptrdiff_t(pos), e);
    }
    ASSERT_EQ(in.size(), ref.size());
    if (!ref.empty()) {
      ASSERT_EQ(in[pos < ref.size() ? pos : ref.size() - 1].pgid, ref[pos < ref.size() ? pos : ref.size() - 1].pgid);
    }
  }
  ASSERT_GT(in.size(), 4 * Inodes::maxBlock);
  EXPECT_EQ(keysOf(in), keysOf(ref));
  for (size_t i = 0; i < ref.size(); i += 97) EXPECT_EQ(in[i].pgid, ref[i].pgid) << i;
  EXPECT_EQ(in.front().key.str(), ref.front().key.str());
  EXPECT_EQ(in.back().key.str(), ref.back().key.str());
  EXPECT_EQ(in.lowerBound(Bytes::of("z")), in.size());
  EXPECT_EQ(in.lowerBound(Bytes::of("a")), 0u);
}

TEST(InodesTest, AppendsResizeAssignAndClear) {
  Keys keys;
  Inodes in;
  const int n = int(Inodes::maxBlock) * 5 + 3;
  in.reserve(8);
  for (int i = 0; i < n; ++i) {
    Inode e;
    e.key = keys.at(i);
    in.push_back(e);
  }
  ASSERT_EQ(in.size(), size_t(n));
  for (int i = 0; i < n; ++i) ASSERT_EQ(in.lowerBound(keys.at(i)), size_t(i));

  // The tail goes to another container, as a split does; the head stays.
  Inodes tail;
  const size_t cut = Inodes::maxBlock * 2 + 17;
  tail.assign(in.begin() + std::ptrdiff_t(cut), in.end());
  in.resize(cut);
  ASSERT_EQ(in.size(), cut);
  ASSERT_EQ(tail.size(), size_t(n) - cut);
  EXPECT_EQ(in.back().key.str(), keys.at(int(cut) - 1).str());
  EXPECT_EQ(tail.front().key.str(), keys.at(int(cut)).str());

  // Merging back, as a rebalance does, restores the whole sequence.
  in.insert(in.end(), tail.begin(), tail.end());
  ASSERT_EQ(in.size(), size_t(n));
  for (int i = 0; i < n; i += 13) EXPECT_EQ(in[size_t(i)].key.str(), keys.at(i).str());

  in.pop_back();
  EXPECT_EQ(in.size(), size_t(n) - 1);
  in.resize(in.size() + 2);
  EXPECT_TRUE(in.back().key.absent());
  in.clear();
  EXPECT_TRUE(in.empty());
  EXPECT_EQ(in.lowerBound(keys.at(1)), 0u);
  EXPECT_EQ(in.begin(), in.end());
}

}  // namespace
}  // namespace vorp_test
