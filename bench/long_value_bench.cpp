// A key press onto a pair with a long one-line value, driven in-process on the in-memory
// terminal at 200 x 60. One bucket holds "a" (a short value) and "b" (a value of the
// benchmark's size: printable ASCII from a fixed seed, no line break, no line of 16 bytes
// equal to the one before). BM_KeyOntoValue times 'j' from "a" onto "b" and the full
// redraw after it: the tree row and the detail pane show "b"; /0 is in text, /1 in hex.
// Compare each size with the short one (100 bytes): the difference is what the long value
// costs. median_us is the median of the single presses. VORP_BENCH_DIR names the folder
// of the file (default: /tmp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/scratch_db.h"
#include "browser/screen.h"
#include "term/memory_terminal.h"
#include "vorp/vorp.h"

namespace {

using vorp::Bytes;
using vorp::Error;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 200, kHeight = 60;

// The file of one size, written when first asked for.
struct Database {
  bench::ScratchDB scratch{"long_value_bench"};
  explicit Database(size_t size);
};

Database::Database(size_t size) {
  std::string value(size, 'x');
  std::mt19937_64 rng(42);
  for (char& c : value) c = static_cast<char>(' ' + rng() % 95);
  Error err = scratch.handle->Update([&](vorp::Tx& tx) -> Error {
    auto [b, e] = tx.CreateBucket(Bytes::of(std::string("values")));
    if (e) return e;
    if (Error put = b->Put(Bytes::of(std::string("a")), Bytes::of(std::string("short"))); put) return put;
    return b->Put(Bytes::of(std::string("b")), Bytes::of(value));
  });
  if (err) {
    std::fprintf(stderr, "building the bench file failed: %s\n", err.message().c_str());
    std::abort();
  }
}

Database& database(size_t size) {
  static std::map<size_t, std::unique_ptr<Database>> files;
  auto& d = files[size];
  if (!d) d = std::make_unique<Database>(size);
  return *d;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_KeyOntoValue(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const bool hex = state.range(1) != 0;
  vorp::DB& handle = *database(size).scratch.handle;
  auto tree = Tree::load(handle);
  tree->getBucketFromPath({"values"}).item->setExpanded(true);
  term::MemoryTerminal t{kWidth, kHeight};
  Session session(&handle, tree);
  BrowserScreen screen(t, &session, "bench.vorp");
  const Style style = defaultStyle();
  screen.performLayout();
  screen.drawScreen(style);
  screen.handleKeyEvent(term::charEvent('J'));  // a key that does nothing: browse mode
  if (hex) screen.handleKeyEvent(term::charEvent('v'));
  const Path onto = {"values", "b"}, from = {"values", "a"};
  std::vector<double> times;
  for (auto _ : state) {
    screen.setCursor(from);
    const auto start = Clock::now();
    screen.handleKeyEvent(term::charEvent('j'));
    drawBackground(t, style.defaultBg);
    screen.performLayout();
    screen.drawScreen(style);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(t.cell(kWidth - 1, kHeight - 2));
    if (screen.cursor() != onto) state.SkipWithError("the cursor is not on the long pair");
    state.SetIterationTime(s);
    times.push_back(s);
  }
  state.counters["median_us"] = median(times) * 1e6;
  state.SetLabel(hex ? "hex" : "text");
}

// 100 bytes, 64 KiB, 1 MiB, 4 MiB, 100 MiB.
BENCHMARK(BM_KeyOntoValue)
    ->ArgNames({"bytes", "hex"})
    ->ArgsProduct({{100, 64 << 10, 1 << 20, 4 << 20, 100 << 20}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
