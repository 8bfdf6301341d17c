/*
 * Checks how a free list hands out runs of pages, keeps freed pages pending by transaction, and
 * survives being written to a page and read back. Lists are seeded through assign(), which takes
 * the free ids and a map from txid to pending ids. HeaderPage supplies the header that free()
 * reads, and RoundTrip carries a list through a buffer. The cache is expected to hold free and
 * pending ids together, so it is often compared alongside them.
 */
#include "freelist.h"

#include <gtest/gtest.h>

#include "vorp/fatal.h"

namespace vorp_test {
namespace {

using vorp::Freelist;
using vorp::pgids;

Freelist withIds(pgids ids) {
  Freelist f;
  f.assign(std::move(ids), {});
  return f;
}

// A page header (id, overflow) as the list's free() sees it.
struct HeaderPage {
  HeaderPage(uint64_t id, uint32_t overflow) {
    vorp::MutPage p(bytes, sizeof bytes);
    p.setId(id);
    p.setOverflow(overflow);
  }
  vorp::Page page() const { return vorp::Page(bytes, sizeof bytes); }
  // Zeroed before the constructor body runs, although declared after it, so header fields it does
  // not set are 0.
  uint8_t bytes[16] = {};
};

TEST(Freelist, AllocateTakesTheFirstRunLongEnough) {
  // A want of 0 means no run was long enough, and the list must then stay as it was. In the first
  // row 3, 4 is too short, so 6, 7, 8 are taken and 9 remains. In the rows at the top of the
  // range, the id after the run would wrap to 0.
  const struct {
    pgids ids;
    size_t n;
    vorp::pgid want;
    pgids left;
  } cases[] = {
      {{3, 4, 6, 7, 8, 9}, 3, 6, {3, 4, 9}},
      {{5, 6}, 2, 5, {}},
      {{}, 1, 0, {}},
      {{3, 5, 7}, 2, 0, {3, 5, 7}},
      {{2, 3, 4, 5}, 2, 2, {4, 5}},
      {{9}, 1, 9, {}},
      // A run at the very top of the id range.
      {{5, ~uint64_t(0) - 1, ~uint64_t(0)}, 2, ~uint64_t(0) - 1, {5}},
      {{~uint64_t(0)}, 1, ~uint64_t(0), {}},
  };
  for (const auto& c : cases) {
    Freelist f = withIds(c.ids);
    EXPECT_EQ(f.allocate(c.n), c.want);
    EXPECT_EQ(f.ids(), c.left);
    EXPECT_EQ(f.cache().size(), c.left.size());
  }
}

TEST(Freelist, FreeMakesThePageAndItsOverflowPending) {
  Freelist f;
  // An overflow of 2 means two more pages follow page 10, so three ids become pending under txid
  // 7.
  f.free(7, HeaderPage(10, 2).page());
  EXPECT_EQ(f.pending().at(7), (pgids{10, 11, 12}));
  EXPECT_EQ(f.cache().size(), 3u);
  EXPECT_EQ(f.count(), 3u);
  EXPECT_EQ(f.pendingCount(), 3u);
}

TEST(FreelistDeathTest, BrokenInvariantsStop) {
  const auto stops = ::testing::ExitedWithCode(vorp::kFatalExitStatus);
  // The run 1, 2 is long enough but starts at page 1, which must not be handed out. EXPECT_EXIT
  // runs the statement in a child process, so the test itself carries on.
  EXPECT_EXIT(withIds({1, 2, 3}).allocate(2), stops, "^invalid page allocation: 1\n$");
  EXPECT_EXIT(Freelist().free(3, HeaderPage(1, 0).page()), stops, "^cannot free page 0 or 1: 1\n$");
  EXPECT_EXIT(withIds({5}).free(3, HeaderPage(5, 0).page()), stops, "^page 5 already freed\n$");
  // The clash is in the overflow: page 7 with overflow 1 also covers 8, already pending under
  // another transaction, so the message names 8 rather than 7.
  EXPECT_EXIT(
      {
        Freelist f;
        f.free(3, HeaderPage(8, 0).page());
        f.free(4, HeaderPage(7, 1).page());
      },
      stops, "^page 8 already freed\n$");
}

TEST(Freelist, ReleaseFreesPendingUpToTheTxid) {
  Freelist f;
  f.assign({2, 8}, {{3, {7}}, {5, {9}}, {6, {4}}});
  // Txids 3 and 5 qualify, so 7 and 9 are merged into 2, 8 in ascending order, while 4 stays
  // pending under 6. The cache still holds five ids, since release only moves them from pending to
  // free.
  f.release(5);
  EXPECT_EQ(f.ids(), (pgids{2, 7, 8, 9}));
  ASSERT_EQ(f.pending().size(), 1u);
  EXPECT_EQ(f.pending().at(6), pgids{4});
  EXPECT_EQ(f.cache().size(), 5u);
}

TEST(Freelist, RollbackForgetsOneTransactionsPages) {
  Freelist f = withIds({2});
  f.free(4, HeaderPage(6, 1).page());
  f.free(5, HeaderPage(9, 0).page());
  // Pages 6 and 7 leave the cache altogether instead of becoming free. Page 9 belongs to txid 5
  // and stays.
  f.rollback(4);
  EXPECT_EQ(f.pending().count(4), 0u);
  EXPECT_EQ(f.cache(), (std::unordered_set<vorp::pgid>{2, 9}));
}

// Writes the list into a zero-filled buffer and reads it back into a fresh list.
struct RoundTrip {
  explicit RoundTrip(const Freelist& f) : buf(f.size() + 4096, 0) {
    vorp::MutPage p(buf.data(), buf.size());
    f.write(p);
    page = p.view();
    back.read(page);
  }
  std::vector<uint8_t> buf;
  vorp::Page page;
  Freelist back;
};

TEST(Freelist, WriteUsesTheShortFormUpTo0xFFFEIdsAndTheLongFormAbove) {
  // The short form takes 16 + 8n bytes, so 3 ids need 40. From 0xFFFF ids on, an extra 8-byte
  // count moves the ids to offset 24: 24 + 8 * 65535 = 524304.
  const struct {
    size_t n;
    uint16_t count;
    size_t size, idsAt;
  } cases[] = {
      {0, 0, 16, 16},
      {3, 3, 40, 16},
      {0xFFFE, 0xFFFE, 16 + 8 * 0xFFFE, 16},
      {0xFFFF, 0xFFFF, 524304, 24},
      {70000, 0xFFFF, 24 + 8 * 70000, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    Freelist f;
    // Half free, half pending, so the written list must merge both.
    pgids free, pending;
    // Free gets 2, 4, 6 and so on, pending 3, 5, 7. Merged in order they run from 2 to n + 1
    // without gaps, so the first id written must be 2 and position i must hold 2 + i.
    for (size_t i = 0; i < c.n; i += 2) free.push_back(2 + i);
    for (size_t i = 1; i < c.n; i += 2) pending.push_back(2 + i);
    f.assign(std::move(free), {{9, std::move(pending)}});
    EXPECT_EQ(f.size(), c.size);
    RoundTrip rt(f);
    EXPECT_EQ(rt.page.flags(), vorp::freelistPageFlag);
    EXPECT_EQ(rt.page.count(), c.count);
    if (c.count == 0xFFFF) {
      EXPECT_EQ(vorp::load64(rt.buf.data() + 16), c.n);
    }
    if (c.n) {
      EXPECT_EQ(vorp::load64(rt.buf.data() + c.idsAt), 2u);
    }
    // Read back, every id is free.
    ASSERT_EQ(rt.back.ids().size(), c.n);
    for (size_t i = 0; i < c.n; ++i) ASSERT_EQ(rt.back.ids()[i], 2 + i);
    EXPECT_TRUE(rt.back.pending().empty());
    EXPECT_EQ(rt.back.cache().size(), c.n);
  }
}

TEST(Freelist, ReloadLeavesOutIdsStillPending) {
  Freelist onPage = withIds({4, 5, 6});
  RoundTrip rt(onPage);
  Freelist f;
  // The page lists 4, 5 and 6 as free, but 5 is still pending under txid 3. It must not be handed
  // out yet, though it stays in the cache.
  f.assign({}, {{3, {5}}});
  f.reload(rt.page);
  EXPECT_EQ(f.ids(), (pgids{4, 6}));
  EXPECT_EQ(f.cache(), (std::unordered_set<vorp::pgid>{4, 5, 6}));
}

TEST(Freelist, ReadCheckRefusesIdsPastThePage) {
  uint8_t buf[64] = {};
  vorp::MutPage p(buf, sizeof buf);
  p.setCount(6);  // 16 + 48 bytes: fits exactly
  EXPECT_TRUE(Freelist::readChecked(p.view()));
  // 16 + 7 * 8 = 72 bytes, more than the 64 in the buffer.
  p.setCount(7);
  EXPECT_FALSE(Freelist::readChecked(p.view()));
  p.setCount(0xFFFF);  // long form: the count slot says 5 ids from offset 24
  vorp::store64(buf + 16, 5);
  EXPECT_TRUE(Freelist::readChecked(p.view()));
  // The long form starts its ids 8 bytes later, so 5 ids end exactly at 24 + 40 = 64 and a sixth
  // would reach 72.
  vorp::store64(buf + 16, 6);
  EXPECT_FALSE(Freelist::readChecked(p.view()));
}

}  // namespace
}  // namespace vorp_test
