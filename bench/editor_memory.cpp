// Peak resident memory of 'E' when the editor leaves a long new value: the browser on the
// in-memory terminal, the cursor on a pair with a short value, $VISUAL a shell command that
// writes MiB bytes of 'x' into the temporary file. Prints the peak resident memory of the
// process (VmHWM, reset just before the key) and its growth over what was resident before,
// beside the value's size, and the highest anonymous and file-backed parts of it seen while
// the key runs (RssAnon, RssFile, read every millisecond); the value is checked in the file
// afterwards.
//   editor_memory_bench [MiB]    (default 1024; the file goes under $VORP_BENCH_DIR, else /tmp)
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/scratch_db.h"
#include "browser/screen.h"
#include "model/session.h"
#include "term/memory_terminal.h"
#include "vorp/vorp.h"

namespace {

// A line of /proc/self/status in MiB ("VmHWM", "VmRSS"); -1 where it cannot be read.
double statusMiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0)
      return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
  return -1;
}

// The highest RssAnon and RssFile seen between start and stop, read every millisecond.
class RssPeaks {
 public:
  RssPeaks()
      : reader_([this] {
          while (!stop_.load()) {
            anon_ = std::max(anon_, statusMiB("RssAnon"));
            file_ = std::max(file_, statusMiB("RssFile"));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  // Ends the readings; then anon() and file() hold the peaks.
  void stop() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }
  ~RssPeaks() { stop(); }
  double anon() const { return anon_; }
  double file() const { return file_; }

 private:
  std::atomic<bool> stop_{false};
  double anon_ = 0;
  double file_ = 0;
  std::thread reader_;
};

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 1024;
  const size_t size = size_t(mib) << 20;
  bench::ScratchDB db("editor_memory_bench");
  // The allocator's defaults again, as the program runs: a long buffer is a map of its own,
  // given back when freed.
  mallopt(M_MMAP_MAX, 65536);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  vorp::Error err = db.handle->Update([](vorp::Tx& tx) -> vorp::Error {
    auto [b, e] = tx.CreateBucket(vorp::Bytes::of(std::string("values")));
    if (e) return e;
    return b->Put(vorp::Bytes::of(std::string("v")), vorp::Bytes::of(std::string("old")));
  });
  if (err) {
    std::fprintf(stderr, "building the bench file failed: %s\n", err.message().c_str());
    return 1;
  }
  const std::string command = "head -c " + std::to_string(size) + " /dev/zero | tr '\\000' x >";
  ::setenv("VISUAL", command.c_str(), 1);

  auto tree = Tree::load(*db.handle);
  tree->getBucketFromPath({"values"}).item->setExpanded(true);
  Session session(db.handle.get(), tree);
  term::MemoryTerminal t{120, 40};
  BrowserScreen screen(t, &session, "bench.vorp");
  screen.setCursor({"values", "v"});

  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
  const double before = statusMiB("VmRSS");
  RssPeaks parts;
  (void)screen.handleKeyEvent(term::charEvent('E'));
  parts.stop();
  const double peak = statusMiB("VmHWM");

  size_t stored = 0;
  err = db.handle->View([&](vorp::Tx& tx) {
    stored = tx.Bucket(vorp::Bytes::of(std::string("values")))
                 ->Get(vorp::Bytes::of(std::string("v")))
                 .size();
    return vorp::Error();
  });
  std::printf(
      "value %ld MiB: %s; peak resident %.0f MiB, %.0f MiB over the %.0f MiB before the key; "
      "highest seen: %.1f MiB anonymous, %.1f MiB file-backed\n",
      mib, screen.message().c_str(), peak, peak - before, before, parts.anon(), parts.file());
  if (err || stored != size) {
    std::fprintf(stderr, "the value was not stored (%zu bytes)\n", stored);
    return 1;
  }
  return 0;
}
