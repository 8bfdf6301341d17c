// Sizes of buckets on the 20,000,000-pair file of bench/bigfile (written by `bigfile -write
// a`), warm: the engine's measure of "big", its detail-pane lines in the browser, the sizes
// screen of the top level, the keys meanwhile, and memory. The browser runs on the in-memory
// terminal at 200 x 60, each key followed by the full redraw, as the main loop does.
//
//   build/bench/sizes_bench [-dir D] [-runs N]
//
// "longest slice" is the longest time between two looks at the input while sizes are worked
// out: a key typed during the work waits that long at most before it is handled.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/heap_count.h"
#include "browser/screen.h"
#include "model/session.h"
#include "shell/style.h"
#include "term/memory_terminal.h"
#include "vorp/vorp.h"

namespace {

using bench::anonMiB;

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "sizes_bench: %s\n", what.c_str());
  std::exit(1);
}

double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The in-memory terminal, timing the gaps between the screen's looks at the input.
class TimedTerminal : public term::MemoryTerminal {
 public:
  TimedTerminal() : MemoryTerminal(200, 60) {}
  bool eventPending() override {
    const auto now = Clock::now();
    if (watching) gaps.push_back(std::chrono::duration<double>(now - last).count());
    last = now;
    return MemoryTerminal::eventPending();
  }
  void watch() {
    watching = true;
    last = Clock::now();
  }
  // The gap below which a share of them lie.
  double gap(double share) {
    if (gaps.empty()) return 0;
    std::sort(gaps.begin(), gaps.end());
    return gaps[std::min(gaps.size() - 1, size_t(share * double(gaps.size())))];
  }
  bool watching = false;
  Clock::time_point last{};
  std::vector<double> gaps;
};

struct Run {
  explicit Run(const std::string& path) {
    auto [h, err] = vorp::DB::Open(path, 0600);
    if (err) die("opening " + path + ": " + err.message());
    handle = std::move(h);
    session = std::make_unique<Session>(handle.get());
    screen = std::make_unique<BrowserScreen>(t, session.get(), path);
    draw(*screen);
  }
  ~Run() {
    screen.reset();
    session.reset();
  }
  void draw(Screen& s) { layoutAndDrawScreen(t, s, defaultStyle()); }
  // The jobs s hands the main loop, run to their end in slices of 20 ms; with a key
  // pressed after each slice when given, its times kept.
  void settle(Screen& s, const std::function<void()>& keyBetween = {}) {
    t.watch();
    for (std::unique_ptr<Job> job = s.takeJob(); job;) {
      if (job->step(Clock::now() + std::chrono::milliseconds(20))) job = s.takeJob();
      t.last = Clock::now();  // the redraw is not the work's
      draw(s);
      if (keyBetween) {
        const auto start = Clock::now();
        keyBetween();
        draw(s);
        keys.push_back(since(start));
      }
      t.last = Clock::now();
    }
    t.watching = false;
  }

  TimedTerminal t;
  std::unique_ptr<vorp::DB> handle;
  std::unique_ptr<Session> session;
  std::unique_ptr<BrowserScreen> screen;
  std::vector<double> keys;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double maxOf(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

struct Figures {
  std::vector<std::pair<std::string, double>> list;
  void add(const std::string& k, double v) { list.emplace_back(k, v); }
};

Figures measure(const std::string& path) {
  Figures f;
  {
    auto [h, err] = vorp::DB::Open(path, 0600, nullptr);
    if (err) die(err.message());
    vorp::SubtreeSize s;
    const auto start = Clock::now();
    (void)h->View([&](vorp::Tx& tx) {
      s = tx.Measure(tx.Bucket(vorp::Bytes::of("big"))).first;
      return vorp::Error();
    });
    f.add("Tx::Measure of big s", since(start));
    f.add("big pages", double(s.pages()));
    f.add("big pairs", double(s.pairs));
  }
  bench::resetHeapPeak();
  {
    // The cursor starts on "big": its counts, then its sizes, follow the first screen (the
    // counts' slices are theirs, 20 ms each, as before).
    Run r(path);
    const auto start = Clock::now();
    double counted = 0;
    while (r.screen->hasPendingWork()) {
      r.screen->doPendingWork();
      r.draw(*r.screen);
      if (!counted && r.t.row(4).find("Pairs: 20000000") != std::string::npos)
        counted = since(start);
    }
    f.add("detail pane: big's counts known s", counted);
    f.add("detail pane: then its size known s", since(start) - counted);
    f.add("detail pane: size line",
          double(r.t.row(5).find("Size on disk: 2.6 GiB") != std::string::npos));
  }
  {
    Run r(path);
    r.settle(*r.screen);  // the details of big as before
    // A fresh state of the file (Ctrl+R): nothing measured; then the sizes screen.
    r.screen->handleKeyEvent(term::keyEvent(term::keyCtrlR));
    r.screen->setCursor({"small"});
    r.draw(*r.screen);
    r.settle(*r.screen);
    const double before = anonMiB();
    const auto start = Clock::now();
    r.screen->handleKeyEvent(term::charEvent('s'));
    const std::unique_ptr<Screen> opened = r.screen->takeOpenedScreen();
    Screen& sizes = *opened;
    r.draw(sizes);
    r.settle(sizes);
    f.add("sizes screen of the top level s", since(start));
    f.add("sizes screen: slices between input looks, 99% below ms", r.t.gap(0.99) * 1e3);
    f.add("sizes screen: longest slice ms", r.t.gap(1) * 1e3);
    f.add("anon growth for the sizes MiB", anonMiB() - before);
  }
  {
    Run r(path);
    r.screen->handleKeyEvent(term::keyEvent(term::keyCtrlR));
    r.screen->setCursor({"small"});
    r.settle(*r.screen);
    r.screen->handleKeyEvent(term::charEvent('s'));
    const std::unique_ptr<Screen> opened = r.screen->takeOpenedScreen();
    Screen& sizes = *opened;
    bool down = true;
    r.settle(sizes, [&] {
      sizes.handleKeyEvent(term::charEvent(down ? 'j' : 'k'));
      down = !down;
    });
    f.add("sizes screen: j/k while working, median ms", median(r.keys) * 1e3);
    f.add("sizes screen: j/k while working, max ms", maxOf(r.keys) * 1e3);
    f.add("sizes screen: keys pressed while working", double(r.keys.size()));
    f.add("anon at the end MiB", anonMiB());
    f.add("peak heap MiB", double(bench::heapPeak()) / (1 << 20));
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("VORP_BIGFILE_DIR");
  std::string dir = env && *env ? env : "/work/bigfiles";
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-dir" && i + 1 < argc)
      dir = argv[++i];
    else if (a == "-runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      die("usage: sizes_bench [-dir D] [-runs N]");
  }
  const std::string path = dir + "/bigfile_a.vorp";
  if (::access(path.c_str(), R_OK) != 0)
    die(path + " is missing: write it with `bigfile -write a`");
  {
    // Warm: the whole file once through the page cache.
    int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buf(16 << 20);
    while (fd >= 0 && ::read(fd, buf.data(), buf.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  std::vector<Figures> all;
  for (int r = 0; r < runs; ++r) all.push_back(measure(path));
  std::printf("%s, %d runs (medians; memory of the last run)\n", path.c_str(), runs);
  for (size_t i = 0; i < all[0].list.size(); i++) {
    std::vector<double> v;
    for (const Figures& f : all) v.push_back(f.list[i].second);
    const std::string& name = all[0].list[i].first;
    const bool memory = name.find("MiB") != std::string::npos;
    std::printf("  %-48s %12.3f\n", name.c_str(), memory ? v.back() : median(v));
  }
  return 0;
}
