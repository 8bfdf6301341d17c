// A 3 MiB bracketed paste into the edit-value dialog and its storing, the whole road through
// the main loop: the bytes as one read from the terminal, the decoder, the paste event into
// the dialog, Enter, the commit, the reload and the redraws, at 200 x 60.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/scratch_db.h"
#include "browser/screen.h"
#include "model/session.h"
#include "shell/mainloop.h"
#include "term/memory_terminal.h"
#include "vorp/vorp.h"

namespace {

void BM_PasteStored(benchmark::State& state) {
  bench::ScratchDB scratch{"paste_bench"};
  vorp::DB* db = scratch.handle.get();
  if (db->Update([](vorp::Tx& tx) -> vorp::Error {
        auto [b, err] = tx.CreateBucket(vorp::Bytes::of("b"));
        return err ? err : b->Put(vorp::Bytes::of("k"), vorp::Bytes::of("old"));
      })) {
    state.SkipWithError("cannot fill the database");
    return;
  }
  std::string text;
  while (text.size() < (static_cast<size_t>(state.range(0)) << 20))
    text += "a line of pasted text, sixty-three bytes long, then a break.\r";
  const std::string bytes = "\x1b[200~" + text + "\x1b[201~";
  term::MemoryTerminal t(200, 60);
  for (auto _ : state) {
    Session session(db);
    t.pushKey(term::keyEnter);  // open b
    t.pushText("je");           // onto k, edit its value
    t.pushKey(term::keyCtrlU);
    t.pushInput(bytes);
    t.pushKey(term::keyEnter);
    t.pushText("q");
    mainLoop(t, defaultStyle(), [&](term::Terminal& term) {
      return std::make_unique<BrowserScreen>(term, &session, "paste.db");
    });
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PasteStored)->ArgName("MiB")->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
