// A reload after a change reuses what the last tree read of the pages the change left alone
// (model/leaf_index.h). Random changes on random trees: after each, the session's tree,
// reloaded from the one before, against a fresh session's on the same file, row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/leaf_index.h"
#include "tests/model/fixture.h"

namespace model_test {
namespace {

class ModelReload : public TempDB {};

std::string randomKey(std::mt19937& rng, size_t maxLen) {
  std::string s(1 + rng() % maxLen, ' ');
  for (char& c : s) c = rng() % 4 ? char('a' + rng() % 6) : char(rng() % 256);
  return s;
}

std::string randomValue(std::mt19937& rng) {
  return std::string(rng() % 30 == 0 ? 5000 + rng() % 5000 : rng() % 40, char('A' + rng() % 26));
}

// A bucket deep enough in pages for branches of branches: long keys, a thousand pairs or
// more, a few sub-buckets among them.
Node wideNode(std::mt19937& rng) {
  Node n{"wide", {}, {}};
  std::set<std::string> used;
  const int pairs = 800 + int(rng() % 1500);
  for (int i = 0; i < pairs; ++i)
    if (std::string k = randomKey(rng, 300); used.insert(k).second)
      n.pairs.emplace_back(k, randomValue(rng));
  for (int i = 0; i < 3; ++i)
    if (std::string k = randomKey(rng, 300); used.insert(k).second)
      n.subs.push_back(randomNode(rng, k, 1));
  return n;
}

// Every bucket of the tree (each read), parents first.
std::vector<Bucket*> allBuckets(Tree& t) {
  std::vector<Bucket*> out;
  for (Bucket& b : t.buckets()) out.push_back(&b);
  for (size_t i = 0; i < out.size(); ++i)
    for (Bucket& c : out[i]->buckets()) out.push_back(&c);
  return out;
}

// A row as text: its depth, and the bucket's name or the pair's key and value.
std::string rowText(const VisibleRow& r) {
  return std::to_string(r.depth) +
         (r.bucket ? " b " + r.bucket->name()
                   : " p " + std::string(r.pair->key()) + "=" + std::string(r.pair->val()));
}

// The session's tree against a fresh session's with the same buckets open: rows, every
// bucket's pairs and lookups by key.
void expectSameAsFresh(Session& session, vorp::DB& handle, std::mt19937& rng) {
  Tree& mine = *session.tree();
  Session freshSession(&handle);
  Tree& fresh = *freshSession.tree();
  const std::vector<VisibleRow> rows = mine.visibleRowRange(0, mine.visibleRowCount());
  for (const VisibleRow& r : rows)
    if (r.bucket && r.bucket->expanded()) {
      auto [b, err] = fresh.getBucketFromPath(r.bucket->path());
      ASSERT_TRUE(b) << joinPath(r.bucket->path());
      b->setExpanded(true);
    }
  ASSERT_EQ(mine.visibleRowCount(), fresh.visibleRowCount());
  const std::vector<VisibleRow> want = fresh.visibleRowRange(0, fresh.visibleRowCount());
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < rows.size(); ++i)
    ASSERT_EQ(rowText(rows[i]), rowText(want[i])) << "row " << i;

  for (Bucket* b : allBuckets(mine)) {
    const Path path = b->path();
    SCOPED_TRACE(joinPath(path));
    auto [f, err] = fresh.getBucketFromPath(path);
    ASSERT_TRUE(f);
    const PairList pairs = b->pairs(), freshPairs = f->pairs();
    ASSERT_EQ(pairs.size(), freshPairs.size());
    ASSERT_EQ(std::ranges::distance(b->buckets()), std::ranges::distance(f->buckets()));
    for (int k = 0; k < 20 && !pairs.empty(); ++k) {
      const size_t i = rng() % pairs.size();
      ASSERT_EQ(pairs[i].key(), freshPairs[i].key()) << i;
      ASSERT_EQ(pairs[i].val(), freshPairs[i].val()) << i;
      const std::string key(pairs[i].key());
      ASSERT_EQ(b->getPair(key).item, &pairs[i]);
      ASSERT_EQ(!b->getPair(key + '\0').item, !f->getPair(key + '\0').item);
      Path at = path;
      at.push_back(key);
      ASSERT_EQ(mine.visibleIndexOf(at), fresh.visibleIndexOf(at));
    }
  }
}

TEST_F(ModelReload, AReloadedTreeShowsWhatAFreshSessionShows) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    close();
    std::filesystem::remove(path_);
    reopen();
    fill({randomNode(rng, "a", 2), wideNode(rng), randomNode(rng, "z", 2)});
    ASSERT_TRUE(session().tree()->toggleOpenBucket({"wide"}).ok());
    for (int step = 0; step < 30; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      std::vector<Bucket*> buckets = allBuckets(*session().tree());
      ASSERT_FALSE(buckets.empty());
      // Most changes go to the wide bucket, which has pages to share.
      Bucket* b =
          rng() % 3 ? session().tree()->getBucket("wide").item : buckets[rng() % buckets.size()];
      if (!b) b = buckets[rng() % buckets.size()];
      const Path path = b->path();
      const size_t pairs = b->pairs().size(), subs = std::ranges::distance(b->buckets());
      auto pairPath = [&] {
        Path p = path;
        p.emplace_back(b->pairs()[rng() % pairs].key());
        return p;
      };
      auto subPath = [&] {
        Path p = path;
        p.push_back(
            (*std::next(b->buckets().begin(), static_cast<std::ptrdiff_t>(rng() % subs))).name());
        return p;
      };
      switch (rng() % 10) {
        case 0:
          if (pairs) (void)session().updatePairValue(pairPath(), randomValue(rng));
          break;
        case 1: (void)session().insertPair(path, randomKey(rng, 300), randomValue(rng)); break;
        case 2:
          if (pairs) (void)session().deleteKey(pairPath());
          break;
        case 3:
          if (pairs) (void)session().updatePairKey(pairPath(), randomKey(rng, 300));
          break;
        case 4: (void)session().insertBucket(path, randomKey(rng, 20)); break;
        case 5:
          if (subs)
            (void)session().renameBucket(subPath(), randomKey(rng, 20));
          else
            (void)session().reload();
          break;
        case 6:
          if (subs && rng() % 2)
            (void)session().deleteKey(subPath());
          else
            (void)session().reload();
          break;
        case 7: {
          // Many pairs in one commit (splits and merges), written behind the session's back:
          // its map never grows (TempDB), and its reload follows the one commit.
          const bool add = rng() % 2;
          std::vector<std::string> keys;
          for (size_t i = 0; i < 50 + rng() % 300; ++i)
            keys.push_back(add || !pairs ? randomKey(rng, 300)
                                         : std::string(b->pairs()[rng() % pairs].key()));
          ASSERT_FALSE(handle_->Update([&](vorp::Tx& tx) -> vorp::Error {
            vorp::Bucket* e = tx.Root();
            for (const std::string& name : path) e = e->Nested(vorp::Bytes::of(name));
            for (const std::string& k : keys)
              if (vorp::Error err =
                      add ? e->Put(vorp::Bytes::of(k), vorp::Bytes::of(randomValue(rng)))
                          : e->Delete(vorp::Bytes::of(k)))
                return err;
            return vorp::Error();
          }));
          (void)session().reload();
          break;
        }
        case 8:
          // Open or close a bucket, or read a closed one whole (as its details are).
          if (rng() % 2)
            (void)session().tree()->toggleOpenBucket(path);
          else
            (void)b->readUntil(std::chrono::steady_clock::time_point::max());
          (void)session().reload();
          break;
        default: (void)session().reload(); break;
      }
      expectSameAsFresh(session(), *handle_, rng);
      if (HasFatalFailure()) return;
    }
  }
}

// What a reload costs: the index of a bucket after a commit that changed one pair reads the
// pages on that pair's path, not the bucket; after two commits it cannot tell which pages
// were reused and reads them all.
TEST_F(ModelReload, AChangedPairCostsThePagesOnItsPath) {
  Node big{"big", {}, {}};
  for (int i = 0; i < 20000; i++)
    big.pairs.emplace_back(std::string(200, 'k') + std::to_string(100000 + i), "v");
  fill({big});
  auto index = [&](model_detail::IndexHint hint) {
    auto [tx, err] = handle_->Begin(false);
    EXPECT_FALSE(err);
    auto snapshot = std::make_shared<model_detail::Snapshot>(std::move(tx));
    auto made = std::make_unique<model_detail::LeafIndex>(
        *snapshot, snapshot->tx().Bucket(vorp::Bytes::of("big")), std::move(hint));
    while (!made->read(64, [](std::string_view) {})) {
    }
    return std::make_pair(snapshot, std::move(made));
  };
  auto change = [&](int i) {
    ASSERT_FALSE(handle_->Update([&](vorp::Tx& tx) {
      return tx.Bucket(vorp::Bytes::of("big"))
          ->Put(vorp::Bytes::of(big.pairs[i].first), vorp::Bytes::of("changed"));
    }));
  };
  auto [firstSnapshot, first] = index({});
  const uint64_t all = first->pagesRead();
  ASSERT_GT(all, 1000u);
  change(12345);
  auto [nextSnapshot, next] = index(first->hint());
  EXPECT_LT(next->pagesRead() * 4, all / 10) << next->pagesRead() << " of " << all;
  auto [freshSnapshot, fresh] = index({});
  ASSERT_EQ(next->pairCount(), fresh->pairCount());
  for (size_t i = 0; i < fresh->pairCount(); i += 97) {
    ASSERT_EQ(next->key(i), fresh->key(i)) << i;
    ASSERT_EQ(next->value(i), fresh->value(i)) << i;
  }
  EXPECT_EQ(next->value(12345), "changed");
  EXPECT_EQ(next->lowerBound(big.pairs[777].first), 777u);
  change(1);
  change(2);
  auto [lastSnapshot, last] = index(next->hint());
  EXPECT_EQ(last->pagesRead(), all);
}

}  // namespace
}  // namespace model_test
