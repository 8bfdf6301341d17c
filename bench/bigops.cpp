// bench/bigops: the big operations of the browser's session on a bucket of millions of pairs:
//   export  the JSON export of the bucket "big" into a file beside the database;
//   rename  the rename of the bucket "big" (and back, run after run), committed.
// Each run is a child process of its own, so that its peaks are its own: wall time, peak
// heap (operator new, counted), and peak anonymous resident memory (sampled every 2 ms from
// /proc/self/statm: resident less file-backed, so the map of the file itself is left out).
//
//   bigops [-dir D] [-pairs N] [-file F] [-runs R] export|rename
//
// Without -file the database is D/bigops_<N>.vorp (D defaults to $VORP_BENCH_DIR, else
// /tmp), written once and then reused: N pairs (16-byte keys, 100-byte random values, as
// bench/bigfile writes them) in "big", beside 100 sub-buckets of 10 pairs inside it. -file
// names an existing database with a bucket "big" instead (export opens it read-only; rename
// refuses one not made here, so that a shared file is never changed).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/heap_count.h"
#include "model/session.h"
#include "bench/big_pairs.h"
#include "vorp/vorp.h"

namespace {

namespace fs = std::filesystem;
using vorp::Bytes;
using vorp::Error;
using Clock = std::chrono::steady_clock;

constexpr size_t kBatch = 250000;
constexpr int kSubBuckets = 100, kSubPairs = 10;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bigops: %s\n", what.c_str());
  std::exit(1);
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void generate(const std::string& path, size_t pairs) {
  const std::string err = bench::writeBigFile(path, pairs, kBatch, [&](vorp::Tx& tx) -> Error {
    auto [big, e] = tx.CreateBucket(Bytes::of("big"));
    if (e) return e;
    for (int i = 0; i < kSubBuckets; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "~s%03d", i);  // after the pairs, whose keys begin with 0
      auto [b, be] = big->CreateBucket(Bytes::of(name));
      if (be) return be;
      for (int k = 0; k < kSubPairs; ++k)
        if (Error pe = b->Put(Bytes::of("k" + std::to_string(k)), Bytes::of("value " + std::to_string(k)))) return pe;
    }
    return Error();
  }, false);
  if (!err.empty()) die(err);
}

// Resident anonymous memory now: resident pages less the file-backed and shared ones.
size_t anonNow() {
  std::ifstream f("/proc/self/statm");
  size_t size = 0, resident = 0, shared = 0;
  f >> size >> resident >> shared;
  return (resident - shared) * size_t(::sysconf(_SC_PAGESIZE));
}

struct Figures {
  double seconds = 0;
  double heapMiB = 0;
  double anonMiB = 0;
  double outMiB = 0;
};

// Runs op while a sampler keeps the highest anonymous memory seen.
template <class Op>
Figures measure(Op op) {
  std::atomic<bool> done{false};
  std::atomic<size_t> top{anonNow()};
  std::thread sampler([&] {
    while (!done) {
      top = std::max(top.load(), anonNow());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  bench::resetHeapPeak();
  const size_t heapBefore = bench::heapInUse();
  const auto start = Clock::now();
  op();
  Figures f;
  f.seconds = since(start);
  f.heapMiB = double(bench::heapPeak() - heapBefore) / (1 << 20);
  done = true;
  sampler.join();
  f.anonMiB = double(std::max(top.load(), anonNow())) / (1 << 20);
  return f;
}

std::unique_ptr<vorp::DB> open(const std::string& path, bool readOnly) {
  vorp::Options o;
  o.ReadOnly = readOnly;
  o.Timeout = std::chrono::seconds(30);  // a shared file may be held by another program for a while
  auto [h, err] = vorp::DB::Open(path, 0600, &o);
  if (err) die("opening " + path + ": " + err.message());
  return std::move(h);
}

Figures runExport(const std::string& path, const std::string& out) {
  auto h = open(path, true);
  Session s(h.get(), std::make_shared<Tree>());  // loading the tree is not what is measured
  Figures f = measure([&] {
    if (Error e = s.exportJSON({"big"}, out)) die("export: " + e.message());
  });
  f.outMiB = double(fs::file_size(out)) / (1 << 20);
  fs::remove(out);
  return f;
}

Figures runRename(const std::string& path) {
  auto h = open(path, false);
  h->NoSync = true;  // the commit's writes count, its flushes to disk do not
  Session s(h.get(), std::make_shared<Tree>());
  // "big" and "big~" by turns, whichever the last run left.
  bool plain = false;
  const Error err = h->View([&](vorp::Tx& tx) {
    plain = tx.Bucket(Bytes::of("big")) != nullptr;
    return Error();
  });
  if (err) die("reading " + path + ": " + err.message());
  const std::string from = plain ? "big" : "big~", to = plain ? "big~" : "big";
  return measure([&] {
    if (Error e = s.renameBucket({from}, to)) die("rename: " + e.message());
  });
}

// op in a child; its figures come back through a pipe.
template <class Op>
Figures inChild(Op op) {
  int fds[2];
  if (::pipe(fds) != 0) die("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const Figures f = op();
    (void)!::write(fds[1], &f, sizeof f);
    std::_Exit(0);
  }
  ::close(fds[1]);
  Figures f;
  const bool got = ::read(fds[0], &f, sizeof f) == ssize_t(sizeof f);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) die("a run failed");
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("VORP_BENCH_DIR");
  std::string dir = env ? env : "/tmp", file, what;
  size_t pairs = 1000000;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "-pairs" && i + 1 < argc) pairs = std::stoul(argv[++i]);
    else if (a == "-file" && i + 1 < argc) file = argv[++i];
    else if (a == "-runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
    else if (a == "export" || a == "rename") what = a;
    else die("usage: bigops [-dir D] [-pairs N] [-file F] [-runs R] export|rename");
  }
  if (what.empty()) die("usage: bigops [-dir D] [-pairs N] [-file F] [-runs R] export|rename");
  if (!file.empty() && what == "rename") die("rename changes the file: it runs on a file of its own only");
  if (file.empty()) {
    file = dir + "/bigops_" + std::to_string(pairs) + ".vorp";
    if (!fs::exists(file)) generate(file, pairs);
  }
  std::vector<Figures> all;
  for (int r = 0; r < runs; ++r) {
    all.push_back(inChild([&] {
      return what == "export" ? runExport(file, dir + "/bigops_export.json") : runRename(file);
    }));
    std::fprintf(stderr, "  run %d: %.2f s, heap %.1f MiB, anon %.1f MiB\n", r, all.back().seconds, all.back().heapMiB,
                 all.back().anonMiB);
  }
  auto pick = [&](double Figures::*m) {
    std::vector<double> v;
    for (const Figures& f : all) v.push_back(f.*m);
    return median(v);
  };
  std::printf("%s of \"big\" in %s (%.2f GiB), %d runs, medians:\n", what.c_str(), file.c_str(),
              double(fs::file_size(file)) / (1 << 30), runs);
  std::printf("  time                 %10.2f s\n", pick(&Figures::seconds));
  std::printf("  peak heap            %10.1f MiB\n", pick(&Figures::heapMiB));
  std::printf("  peak anonymous       %10.1f MiB\n", pick(&Figures::anonMiB));
  if (what == "export") std::printf("  JSON written         %10.1f MiB\n", pick(&Figures::outMiB));
  return 0;
}
