// Cost of one browse key and the redraw after it, on the in-memory terminal. It should grow
// with the screen size and the depth of the tree, not with the number of open rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "app/screen_browser.h"
#include "term/memory_terminal.h"

namespace {

std::string numbered(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%07d", prefix, i);
  return buf;
}

// buckets open top-level buckets of pairsEach pairs each.
std::shared_ptr<VorpDB> openTree(int buckets, int pairsEach) {
  auto model = std::make_shared<VorpDB>();
  for (int b = 0; b < buckets; b++) {
    auto bucket = std::make_unique<VorpBucket>();
    bucket->setName(numbered("bucket", b));
    for (int p = 0; p < pairsEach; p++) bucket->addPair(numbered("key", p), "a value of a few bytes");
    model->addBucket(std::move(bucket)).setExpanded(true);
  }
  return model;
}

// Alternates the key with its opposite so that the cursor stays where it was put.
void run(benchmark::State& state, std::shared_ptr<VorpDB> model, term::Event key, term::Event back,
         bool fromEnd) {
  term::MemoryTerminal t(160, 50);
  BrowserScreen screen(t, std::move(model), "bench.db");
  const Style style = defaultStyle();
  screen.drawScreen(style);
  if (fromEnd) screen.handleKeyEvent(term::charEvent('G'));
  bool forth = true;
  for (auto _ : state) {
    screen.handleKeyEvent(forth ? key : back);
    forth = !forth;
    drawBackground(t, style.defaultBg);
    screen.drawScreen(style);
    benchmark::DoNotOptimize(t.cell(0, 2));
  }
}

void BM_StepAndRedraw(benchmark::State& state) {
  const int buckets = static_cast<int>(state.range(0)), pairs = static_cast<int>(state.range(1));
  run(state, openTree(buckets, pairs), term::charEvent('k'), term::charEvent('j'), true);
  state.counters["rows"] = static_cast<double>(buckets) * (pairs + 1);
}
BENCHMARK(BM_StepAndRedraw)->Args({1, 1000})->Args({1, 1000000})->Args({1000, 1000});

void BM_JumpAndRedraw(benchmark::State& state) {
  const int buckets = static_cast<int>(state.range(0)), pairs = static_cast<int>(state.range(1));
  run(state, openTree(buckets, pairs), term::keyEvent(term::keyCtrlB), term::keyEvent(term::keyCtrlF), true);
  state.counters["rows"] = static_cast<double>(buckets) * (pairs + 1);
}
BENCHMARK(BM_JumpAndRedraw)->Args({1, 1000})->Args({1, 1000000})->Args({1000, 1000});

}  // namespace

BENCHMARK_MAIN();
