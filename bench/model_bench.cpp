// Loading a whole file into the tree model, next to merely copying every key and value out of
// the engine in one read transaction. The file holds 1,000,000 pairs (16-byte keys, 100-byte
// values) in 400 leaf buckets two levels deep under 20 top-level buckets; VORP_BENCH_N
// changes the pair count, VORP_BENCH_DIR the folder of the file (default: /tmp). A last
// benchmark times one cursor step on trees of a million open rows.
//
// Heap use is counted by bench/heap_count (operator new/delete replaced): peak_MB is the
// highest heap in use during one load above what was in use before it, tree_MB what the
// finished tree holds, and overhead_B_item that minus the key and value bytes, per item
// (pairs and buckets).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "model/tree.h"
#include "bench/heap_count.h"
#include "bench/plain_copy.h"
#include "bench/scratch_db.h"
#include "vorp/vorp.h"

namespace {

using vorp::Bytes;
using vorp::Error;

constexpr size_t kKey = 16, kValue = 100, kTop = 20, kSub = 20;

size_t pairCount() {
  const char* n = std::getenv("VORP_BENCH_N");
  return n ? std::strtoul(n, nullptr, 10) : 1000000;
}

struct File {
  bench::ScratchDB scratch{"model_bench"};
  std::string& path = scratch.path;
  std::unique_ptr<vorp::DB>& handle = scratch.handle;
  size_t pairs = 0, buckets = 0;

  File() {
    pairs = pairCount();
    const size_t leaves = kTop * kSub;
    std::mt19937_64 rng(42);
    std::string value(kValue, '\0');
    Error err = handle->Update([&](vorp::Tx& tx) -> Error {
      size_t next = 0;
      for (size_t t = 0; t < kTop; ++t) {
        char name[8];
        std::snprintf(name, sizeof name, "t%02zu", t);
        auto [top, e] = tx.CreateBucket(Bytes::of(name));
        if (e) return e;
        ++buckets;
        for (size_t s = 0; s < kSub; ++s) {
          std::snprintf(name, sizeof name, "s%02zu", s);
          auto [leaf, e2] = top->CreateBucket(Bytes::of(name));
          if (e2) return e2;
          ++buckets;
          size_t end = pairs * (t * kSub + s + 1) / leaves;
          for (; next < end; ++next) {
            uint8_t key[kKey];
            for (int b = 0; b < 8; ++b) key[b] = static_cast<uint8_t>(next >> (56 - 8 * b));
            for (size_t b = 8; b < kKey; ++b) key[b] = static_cast<uint8_t>(rng());
            for (char& c : value) c = static_cast<char>(rng());
            if (Error pe = leaf->Put(Bytes(key, kKey), Bytes::of(value))) return pe;
          }
        }
      }
      return Error();
    });
    if (err) {
      std::fprintf(stderr, "building the bench file failed: %s\n", err.message().c_str());
      std::abort();
    }
  }
};

File& file() {
  static File f;
  return f;
}

void BM_TreeLoad(benchmark::State& state) {
  File& f = file();
  size_t peak = 0, held = 0;
  for (auto _ : state) {
    size_t before = bench::heapInUse();
    bench::resetHeapPeak();
    auto tree = Tree::load(*f.handle);
    benchmark::DoNotOptimize(tree.get());
    peak = bench::heapPeak() - before;
    held = bench::heapInUse() - before;
    state.PauseTiming();
    if (tree->buckets().size() != kTop) state.SkipWithError("incomplete tree");
    tree.reset();
    state.ResumeTiming();
  }
  double items = static_cast<double>(f.pairs + f.buckets);
  state.counters["items"] = items;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["tree_MB"] = static_cast<double>(held) / 1e6;
  state.counters["overhead_B_item"] = (static_cast<double>(held) - static_cast<double>(f.pairs * (kKey + kValue))) / items;
}

void BM_PlainCopy(benchmark::State& state) {
  File& f = file();
  for (auto _ : state) {
    std::vector<std::string> out;
    if (Error e = bench::plainCopy(*f.handle, out)) state.SkipWithError(e.message().c_str());
    benchmark::DoNotOptimize(out.data());
    state.PauseTiming();
    if (out.size() != 2 * f.pairs + f.buckets) state.SkipWithError("incomplete copy");
    out = {};
    state.ResumeTiming();
  }
}

// The floor: the same walk appending all bytes to one buffer reserved up front.
Error copyBucketFlat(vorp::Bucket* b, std::string& out) {
  return b->ForEach([&](Bytes k, Bytes v) -> Error {
    out.append(k.view());
    if (v.present()) {
      out.append(v.view());
      return Error();
    }
    return copyBucketFlat(b->Nested(k), out);
  });
}

void BM_FlatCopy(benchmark::State& state) {
  File& f = file();
  for (auto _ : state) {
    std::string out;
    out.reserve(f.pairs * (kKey + kValue));
    const Error err = f.handle->View([&](vorp::Tx& tx) -> Error {
      return tx.ForEach([&](Bytes, vorp::Bucket* b) -> Error { return copyBucketFlat(b, out); });
    });
    if (err) state.SkipWithError(err.message().c_str());
    benchmark::DoNotOptimize(out.data());
  }
}

// One cursor step as the browser makes it, on a tree of 1,000,000 pairs with every bucket
// open: the next row, the item under it, and the 50 rows of a screen around it. Shape 0: all
// pairs in one bucket; shape 1: 100 top-level buckets of 100 sub-buckets of 100 pairs.
std::shared_ptr<Tree> openTree(int shape) {
  auto tree = std::make_shared<Tree>();
  char key[kKey + 1];
  auto fill = [&](Bucket& b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(key, sizeof key, "%016zu", i);
      b.addPair(key, std::string_view("v"));
    }
  };
  if (shape == 0) {
    auto b = std::make_unique<Bucket>();
    b->setName("all");
    fill(*b, 1000000);
    tree->addBucket(std::move(b)).setExpanded(true);
    return tree;
  }
  for (int t = 0; t < 100; ++t) {
    auto top = std::make_unique<Bucket>();
    top->setName("t" + std::to_string(1000 + t));
    for (int s = 0; s < 100; ++s) {
      auto sub = std::make_unique<Bucket>();
      sub->setName("s" + std::to_string(1000 + s));
      fill(*sub, 100);
      top->addBucket(std::move(sub)).setExpanded(true);
    }
    tree->addBucket(std::move(top)).setExpanded(true);
  }
  return tree;
}

void BM_CursorStep(benchmark::State& state) {
  auto tree = openTree(static_cast<int>(state.range(0)));
  const size_t rows = tree->visibleRowCount();
  Path cursor = tree->visiblePathAt(rows / 2);
  for (auto _ : state) {
    Path next = tree->getNextVisiblePath(cursor);
    auto [b, p, err] = tree->getGenericFromPath(next);
    size_t spot = tree->lastRelatedVisibleIndex(next).value_or(0);
    auto screen = tree->visiblePathRange(spot > 25 ? spot - 25 : 0, 50);
    benchmark::DoNotOptimize(screen.data());
    benchmark::DoNotOptimize(p);
    cursor = tree->getPrevVisiblePath(next);  // back, so every step is the same
  }
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
