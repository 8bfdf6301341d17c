// The browser on a million rows, driven in-process on the in-memory terminal at 200 x 60.
// Two files of 1,000,000 pairs (16-byte keys, 100-byte values): "one" holds them all in one
// bucket; "nested" spreads them over 10,000 leaf buckets of 100 pairs, three levels deep
// (10 top-level buckets of 10 buckets of 100 leaves). Every bucket is open, so all pairs
// are visible rows.
//
// BM_Key times one key press and the full redraw after it; before each press the cursor
// is put back on the middle row (on the middle bucket for Enter, which thus closes and
// opens it in turn), so every press starts from the same place. BM_Resize times the
// redraw after the terminal changes between 200 x 60 and 120 x 40. median_us is the median
// of the single presses. BM_Load times loading the whole file into the tree model, with a
// plain copy of every key and value of the same file beside it (copy_ms, load_per_copy),
// and the tree's heap: peak_B_item is the highest heap during the load, less the key,
// value and name bytes, per item (pairs and buckets); held_B_item the same for the finished
// tree. VORP_BENCH_DIR names the folder of the files (default: /tmp).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "browser/screen.h"
#include "bench/heap_count.h"
#include "bench/plain_copy.h"
#include "bench/scratch_db.h"
#include "term/memory_terminal.h"
#include "vorp/vorp.h"

namespace {

using vorp::Bytes;
using vorp::Error;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 200, kHeight = 60;
constexpr size_t kKey = 16, kValue = 100, kPairs = 1000000;
constexpr int kOne = 0, kNested = 1;

// One benchmark file, and its tree with every bucket open (loaded when first asked for).
struct Database {
  bench::ScratchDB scratch{"browser_bench"};
  std::unique_ptr<vorp::DB>& handle = scratch.handle;
  size_t items = 0;      // pairs and buckets
  size_t dataBytes = 0;  // keys, values and bucket names
  std::shared_ptr<Tree> openTree;

  explicit Database(int shape);
  ~Database() { openTree.reset(); }
};

// Puts n pairs with keys first.. (big-endian, then random bytes) into b.
Error putPairs(vorp::Bucket& b, size_t first, size_t n, std::mt19937_64& rng) {
  std::string value(kValue, '\0');
  for (size_t i = first; i < first + n; ++i) {
    uint8_t key[kKey];
    for (int k = 0; k < 8; ++k) key[k] = static_cast<uint8_t>(i >> (56 - 8 * k));
    for (size_t k = 8; k < kKey; ++k) key[k] = static_cast<uint8_t>(rng());
    for (char& c : value) c = static_cast<char>(rng());
    if (Error e = b.Put(Bytes(key, kKey), Bytes::of(value))) return e;
  }
  return Error();
}

Database::Database(int shape) {
  std::mt19937_64 rng(42);
  auto bucket = [&](auto* parent, const std::string& name) {
    auto [b, e] = parent->CreateBucket(Bytes::of(name));
    if (e) {
      std::fprintf(stderr, "building the bench file failed: %s\n", e.message().c_str());
      std::abort();
    }
    items++;
    dataBytes += name.size();
    return b;
  };
  Error err = handle->Update([&](vorp::Tx& tx) -> Error {
    if (shape == kOne) return putPairs(*bucket(&tx, "all"), 0, kPairs, rng);
    size_t next = 0;
    char name[8];
    for (int t = 0; t < 10; ++t) {
      std::snprintf(name, sizeof name, "t%d", t);
      auto* top = bucket(&tx, name);
      for (int m = 0; m < 10; ++m) {
        std::snprintf(name, sizeof name, "m%d", m);
        auto* mid = bucket(top, name);
        for (int l = 0; l < 100; ++l, next += kPairs / 10000) {
          std::snprintf(name, sizeof name, "l%02d", l);
          if (Error e = putPairs(*bucket(mid, name), next, kPairs / 10000, rng)) return e;
        }
      }
    }
    return Error();
  });
  if (err) {
    std::fprintf(stderr, "building the bench file failed: %s\n", err.message().c_str());
    std::abort();
  }
  items += kPairs;
  dataBytes += kPairs * (kKey + kValue);
}

Database& database(int shape) {
  static Database one(kOne), nested(kNested);
  return shape == kOne ? one : nested;
}

void openAll(Bucket& b) {
  b.setExpanded(true);
  for (Bucket& c : b.buckets()) openAll(c);
}

std::shared_ptr<Tree> loadOpen(int shape) {
  auto tree = Tree::load(*database(shape).handle);
  for (Bucket& b : tree->buckets()) openAll(b);
  return tree;
}

// The tree of the file with every bucket open, shared by the benchmarks.
std::shared_ptr<Tree> openTree(int shape) {
  Database& d = database(shape);
  if (!d.openTree) d.openTree = loadOpen(shape);
  return d.openTree;
}

const char* label(int shape) { return shape == kOne ? "one bucket" : "10,000 nested buckets"; }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times press() plus the redraw, with prepare() (untimed) before each.
void timePresses(benchmark::State& state, BrowserScreen& screen, term::MemoryTerminal& t,
                 const std::function<void()>& prepare, const std::function<void()>& press) {
  const Style style = defaultStyle();
  state.counters["rows"] = static_cast<double>(screen.tree().visibleRowCount());
  std::vector<double> times;
  for (auto _ : state) {
    prepare();
    const auto start = Clock::now();
    press();
    drawBackground(t, style.defaultBg);
    screen.performLayout();
    screen.drawScreen(style);
    const double s = seconds(Clock::now() - start);
    benchmark::DoNotOptimize(t.cell(0, 2));
    state.SetIterationTime(s);
    times.push_back(s);
  }
  state.counters["median_us"] = median(times) * 1e6;
}

// A screen drawn once, in browse mode, its cursor on the middle row.
struct Scene {
  term::MemoryTerminal t{kWidth, kHeight};
  Session session;
  BrowserScreen screen;
  Path middle;
  explicit Scene(std::shared_ptr<Tree> tree, vorp::DB* handle)
      : session(handle, std::move(tree)), screen(t, &session, "bench.vorp") {
    const Style style = defaultStyle();
    screen.performLayout();
    screen.drawScreen(style);
    screen.handleKeyEvent(term::charEvent('J'));  // a key that does nothing: browse mode
    middle = screen.tree().visiblePathAt(screen.tree().visibleRowCount() / 2);
  }
};

void BM_Key(benchmark::State& state, term::Event key) {
  const int shape = static_cast<int>(state.range(0));
  Scene s(openTree(shape), database(shape).handle.get());
  state.SetLabel(label(shape));
  timePresses(
      state, s.screen, s.t, [&] { s.screen.setCursor(s.middle); },
      [&] { s.screen.handleKeyEvent(key); });
}

void BM_EnterOnBucket(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  Scene s(openTree(shape), database(shape).handle.get());
  state.SetLabel(label(shape));
  const Path bucket = shape == kOne ? Path{"all"} : Path{"t5", "m0"};
  timePresses(
      state, s.screen, s.t, [&] { s.screen.setCursor(bucket); },
      [&] { s.screen.handleKeyEvent(term::keyEvent(term::keyEnter)); });
  s.screen.tree().getBucketFromPath(bucket).item->setExpanded(true);  // the tree is shared
}

void BM_Resize(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  Scene s(openTree(shape), database(shape).handle.get());
  state.SetLabel(label(shape));
  s.screen.setCursor(s.middle);
  bool big = true;
  timePresses(state, s.screen, s.t, [] {}, [&] {
    big = !big;
    s.t.setSize(big ? kWidth : 120, big ? kHeight : 40);
  });
}

void BM_Load(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  Database& d = database(shape);
  state.SetLabel(label(shape));
  std::vector<double> loads, copies;
  size_t peak = 0, held = 0;
  for (auto _ : state) {
    {
      std::vector<std::string> out;
      const auto start = Clock::now();
      if (Error e = bench::plainCopy(*d.handle, out)) state.SkipWithError(e.message().c_str());
      benchmark::DoNotOptimize(out.data());
      copies.push_back(seconds(Clock::now() - start));
    }
    const size_t before = bench::heapInUse();
    bench::resetHeapPeak();
    const auto start = Clock::now();
    auto tree = Tree::load(*d.handle);
    const double s = seconds(Clock::now() - start);
    benchmark::DoNotOptimize(tree.get());
    peak = bench::heapPeak() - before;
    held = bench::heapInUse() - before;
    state.SetIterationTime(s);
    loads.push_back(s);
  }
  const double items = static_cast<double>(d.items), data = static_cast<double>(d.dataBytes);
  state.counters["load_ms"] = median(loads) * 1e3;
  state.counters["copy_ms"] = median(copies) * 1e3;
  state.counters["load_per_copy"] = median(loads) / median(copies);
  state.counters["peak_B_item"] = (static_cast<double>(peak) - data) / items;
  state.counters["held_B_item"] = (static_cast<double>(held) - data) / items;
  state.counters["items"] = items;
}

void shapes(benchmark::internal::Benchmark* b) {
  b->ArgName("nested")->Arg(kOne)->Arg(kNested)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_Key, j, term::charEvent('j'))->Apply(shapes);
BENCHMARK_CAPTURE(BM_Key, k, term::charEvent('k'))->Apply(shapes);
BENCHMARK_CAPTURE(BM_Key, g, term::charEvent('g'))->Apply(shapes);
BENCHMARK_CAPTURE(BM_Key, G, term::charEvent('G'))->Apply(shapes);
BENCHMARK_CAPTURE(BM_Key, CtrlF, term::keyEvent(term::keyCtrlF))->Apply(shapes);
BENCHMARK_CAPTURE(BM_Key, CtrlB, term::keyEvent(term::keyCtrlB))->Apply(shapes);
BENCHMARK(BM_EnterOnBucket)->Apply(shapes);
BENCHMARK(BM_Resize)->Apply(shapes);
// j on the one-bucket tree with one more top-level bucket whose name holds a line break
// (its row takes two lines, so every row below it moves down one line).
void BM_KeyWithTallRow(benchmark::State& state) {
  auto tree = loadOpen(kOne);
  auto tall = std::make_unique<Bucket>();
  tall->setName("a\nname");
  tree->addBucket(std::move(tall));
  Scene s(tree, database(kOne).handle.get());
  timePresses(
      state, s.screen, s.t, [&] { s.screen.setCursor(s.middle); },
      [&] { s.screen.handleKeyEvent(term::charEvent('j')); });
}
BENCHMARK(BM_KeyWithTallRow)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load)->ArgName("nested")->Arg(kOne)->Arg(kNested)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
