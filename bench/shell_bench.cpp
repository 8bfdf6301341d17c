// Cost of one redraw through the widgets into a cell grid, without a real terminal.
#include <benchmark/benchmark.h>

#include <string>

#include "browser/screen.h"
#include "shell/about.h"
#include "term/memory_terminal.h"
#include "widgets/inputmodal.h"
#include "widgets/util.h"

namespace {

void BM_AboutRedraw(benchmark::State& state) {
  term::MemoryTerminal t(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  AboutScreen about(t, BrowserScreen(t, nullptr, "bench.vorp").keyHelp());
  for (auto _ : state) {
    about.performLayout();
    drawBackground(t, 1);
    about.drawScreen(defaultStyle());
    benchmark::DoNotOptimize(t.cell(0, 0));
  }
  // Items are grid cells, so the reported rate is cells per second: 80 x 24 counts 1,920 per
  // redraw and 200 x 60 counts 12,000.
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_AboutRedraw)->Args({80, 24})->Args({200, 60});

void BM_InputModalLongValue(benchmark::State& state) {
  term::MemoryTerminal t(200, 60);
  auto modal = widgets::CreateInputModal("Input new value for 'k'", 50, 24, 100, 6, 8, 1);
  modal->SetValue(std::string(static_cast<size_t>(state.range(0)), 'v'));
  // Set once before the loop, so only drawing is timed; a length of 100000 gives a cursor of
  // -50000.
  modal->input->cursor = -static_cast<int>(state.range(0) / 2);
  for (auto _ : state) {
    modal->Draw(t);
    benchmark::DoNotOptimize(t.cell(52, 28));
  }
}
BENCHMARK(BM_InputModalLongValue)->Arg(100)->Arg(100000);

void BM_DrawUtf8Line(benchmark::State& state) {
  term::MemoryTerminal t(200, 1);
  // Each repeat is 11 bytes but 8 characters, mixing one-, two- and three-byte sequences; 37
  // repeats make 407 bytes and 296 characters, more than the 200 columns hold.
  std::string line;
  while (line.size() < 400) line += "h\xC3\xA9llo \xE2\x86\x92 ";
  for (auto _ : state) benchmark::DoNotOptimize(widgets::DrawStringAtPoint(t, line, 0, 0, 8, 1));
  // Counts all 407 bytes per call, including those past the right edge.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_DrawUtf8Line);

}  // namespace

BENCHMARK_MAIN();
