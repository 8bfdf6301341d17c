// The value viewer on a 1 GiB value, driven in-process on the in-memory terminal at 200 x 60
// over a session of the file (the value is a view into the map, as in the program). Two
// values in the bucket "values": "lines", lines of 10 to 200 printable bytes, and "one",
// one line without a break (every row found inside it, between anchors). Each timed step
// is one key (or the opening) and the full redraw after it:
//   Open      making the screen and its first draw;
//   PageDown  PgDn from the top;  PageUp  PgUp from the end;
//   End       G on a screen just opened;  Home  g from the end;
//   FindNone  '/', a text found nowhere, Enter, and the find's slices to its end.
// BM_Json times 'J' on a 16 MiB JSON value (the most the JSON view reads), held in memory,
// with the layout's slices to its end.
// median_us is the median of the single steps. The file is written once, under
// $VORP_BENCH_DIR (default /tmp), as viewer_bench.vorp, and reused.
//
//   build/bench/viewer_bench --benchmark_repetitions=1
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/session.h"
#include "shell/style.h"
#include "term/memory_terminal.h"
#include "viewer/viewer_screen.h"
#include "vorp/vorp.h"

namespace {

using vorp::Bytes;
using vorp::Error;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 200, kHeight = 60;
constexpr size_t kSize = size_t{1} << 30;
const char* const kValues[] = {"lines", "one"};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "viewer_bench: %s\n", what.c_str());
  std::abort();
}

std::string makeValue(bool lines) {
  std::string v(kSize, 'x');
  std::mt19937_64 rng(42);
  size_t next = 0;
  for (size_t i = 0; i < kSize; ++i) {
    if (lines && i == next) {
      v[i] = '\n';
      next = i + 11 + rng() % 191;
    } else {
      v[i] = static_cast<char>(' ' + rng() % 95);
    }
  }
  return v;
}

std::string filePath() {
  const char* d = std::getenv("VORP_BENCH_DIR");
  return std::string(d ? d : "/tmp") + "/viewer_bench.vorp";
}

// The file, written when missing (under a temporary name, renamed once complete).
struct File {
  std::unique_ptr<vorp::DB> handle;
  File() {
    const std::string path = filePath();
    if (!std::filesystem::exists(path)) {
      const std::string tmp = path + ".tmp";
      std::filesystem::remove(tmp);
      auto [db, err] = vorp::DB::Open(tmp, 0600);
      if (err) die(err.message());
      db->NoSync = true;
      for (int k = 0; k < 2; ++k) {
        const std::string value = makeValue(k == 0);
        err = db->Update([&](vorp::Tx& tx) -> Error {
          vorp::Bucket* b = tx.Bucket(Bytes::of(std::string("values")));
          if (!b) {
            auto [made, e] = tx.CreateBucket(Bytes::of(std::string("values")));
            if (e) return e;
            b = made;
          }
          return b->Put(Bytes::of(std::string(kValues[k])), Bytes::of(value));
        });
        if (err) die("writing: " + err.message());
      }
      if ((err = db->Close())) die(err.message());
      std::filesystem::rename(tmp, path);
    }
    auto [db, err] = vorp::DB::Open(path, 0600);
    if (err) die(err.message());
    handle = std::move(db);
  }
};

struct Fixture {
  File file;
  Session session{file.handle.get()};
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

enum class Step { open, pageDown, pageUp, end, home, findNone };

void BM_Viewer(benchmark::State& state) {
  const Step step = static_cast<Step>(state.range(0));
  const char* name = kValues[state.range(1)];
  Fixture& f = fixture();
  const std::shared_ptr<Tree>& tree = f.session.tree();
  auto [found, err] = tree->getPairFromPath({"values", name});
  if (!found) die(err.message());
  const Pair& pair = *found;  // for the lambda: clang 14 cannot capture a binding
  if (pair.val().size() != kSize) die("the value is not 1 GiB");
  term::MemoryTerminal t{kWidth, kHeight};
  const Style style = defaultStyle();
  std::vector<double> times;
  for (auto _ : state) {
    // Untimed: a fresh screen at the place the step starts from.
    std::unique_ptr<viewer::ViewerScreen> v;
    auto press = [&](const term::Event& e) {
      v->handleKeyEvent(e);
      layoutAndDrawScreen(t, *v, style);
    };
    const auto open = [&] {
      v = std::make_unique<viewer::ViewerScreen>(t, tree, pair, "dunskip: viewer_bench.vorp");
      layoutAndDrawScreen(t, *v, style);
    };
    if (step != Step::open) open();
    if (step == Step::pageUp || step == Step::home) press(term::charEvent(U'G'));
    if (step == Step::findNone) {
      press(term::charEvent(U'/'));
      for (char c : std::string("no such text"))
        press(c == ' ' ? term::keyEvent(term::keySpace)
                       : term::charEvent(static_cast<unsigned char>(c)));
    }
    const auto start = Clock::now();
    switch (step) {
      case Step::open: open(); break;
      case Step::pageDown: press(term::keyEvent(term::keyPgdn)); break;
      case Step::pageUp: press(term::keyEvent(term::keyPgup)); break;
      case Step::end: press(term::charEvent(U'G')); break;
      case Step::home: press(term::charEvent(U'g')); break;
      case Step::findNone:
        press(term::keyEvent(term::keyEnter));
        while (v->finding()) {
          v->doPendingWork();
          layoutAndDrawScreen(t, *v, style);
        }
        break;
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (step == Step::findNone && v->message() != "Not found: no such text")
      state.SkipWithError(v->message().c_str());
    benchmark::DoNotOptimize(t.cell(kWidth - 1, kHeight - 2));
    state.SetIterationTime(s);
    times.push_back(s);
  }
  state.counters["median_us"] = median(times) * 1e6;
  state.SetLabel(name);
}

BENCHMARK(BM_Viewer)
    ->ArgNames({"step", "value"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// About 16 MiB of JSON: an array of small objects with strings, numbers and nesting.
std::string jsonValue() {
  std::string v = "[";
  for (int i = 0; v.size() < viewer::jsonValueLimit - 100; ++i) {
    if (i) v += ',';
    v += R"({"id":)";
    v += std::to_string(i);
    v += R"(,"name":"item","tags":["a","b"],"n":{"x":1.5e3,"ok":true}})";
  }
  return v + "]";
}

void BM_Json(benchmark::State& state) {
  auto tree = std::make_shared<Tree>();
  auto bucket = std::make_unique<Bucket>();
  bucket->setName("values");
  const Pair& pair = tree->addBucket(std::move(bucket)).addPair("json", jsonValue());
  term::MemoryTerminal t{kWidth, kHeight};
  const Style style = defaultStyle();
  std::vector<double> times;
  for (auto _ : state) {
    viewer::ViewerScreen v(t, tree, pair, "dunskip: viewer_bench.vorp");
    layoutAndDrawScreen(t, v, style);
    const auto start = Clock::now();
    v.handleKeyEvent(term::charEvent(U'J'));
    layoutAndDrawScreen(t, v, style);
    while (v.layingOutJson()) {
      v.doPendingWork();
      layoutAndDrawScreen(t, v, style);
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (v.mode() != viewer::ViewMode::json) state.SkipWithError(v.message().c_str());
    state.SetIterationTime(s);
    times.push_back(s);
  }
  state.counters["median_us"] = median(times) * 1e6;
  state.counters["bytes"] = static_cast<double>(pair.val().size());
}

BENCHMARK(BM_Json)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
