// The browser on files of many GiB, driven in-process on the in-memory terminal at 200 x 60.
//
// Files written once into a folder outside the source tree and then reused:
//   a: 20,000,000 pairs (16-byte keys, 100-byte values) in the bucket "big", and the bucket
//      "small" holding 1,000 buckets of 10 small pairs;
//   b: the same with 44,000,000 pairs in "big" (a file larger than 4 GiB);
//   c: the same with 100,000,000 pairs in "big" (about 13 GiB);
//   t: the same with 1,000 pairs in "big": the yardstick for what must not grow.
// Each run is a fresh process that opens the file and measures, in this order: the first
// screen (cursor on "big"), the details of "big" that may follow it, anonymous resident
// memory and peak heap after the first screen, Enter on "big", the memory with it open,
// j k G g Ctrl+F Ctrl+B with its rows visible (median of single presses, cursor put back
// on the middle row before each), one edit of a pair inside "big" with its reload, the
// create, rename and delete of a pair in "big" (each with its reloads), Ctrl+R, a JSON
// export of "small/b0500", and the cursor moving onto "big" (closed, after a reload) with
// its details. One-shot figures are medians over the runs.
//
//   build/bench/bigfile [-dir D] [-runs N] [-presses N] [-write] [a] [b] [c] [t]
//
// -write only writes the files that are missing.
//
// The folder is -dir, else $VORP_BIGFILE_DIR, else /work/bigfiles; a folder inside the
// source tree is refused. Files are generated in batches of 250,000 pairs (one transaction
// each), so generation memory stays small; a file is complete once it has its final name.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bigfile_driver.h"
#include "bench/heap_count.h"
#include "bench/big_pairs.h"
#include "vorp/vorp.h"

namespace {

using bench::anonMiB;

namespace fs = std::filesystem;
using vorp::Bytes;
using vorp::Error;
using Clock = std::chrono::steady_clock;

constexpr size_t kBatch = 250000;
constexpr int kSmallBuckets = 1000, kSmallPairs = 10;

struct FileSpec {
  std::string name;
  size_t pairs;
};
const FileSpec kFiles[] = {{"a", 20000000}, {"b", 44000000}, {"c", 100000000}, {"t", 1000}};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bigfile: %s\n", what.c_str());
  std::exit(1);
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void generate(const std::string& path, size_t pairs) {
  const std::string err = bench::writeBigFile(path, pairs, kBatch, [&](vorp::Tx& tx) -> Error {
    if (auto [b, e] = tx.CreateBucket(Bytes::of("big")); e) return e;
    auto [small, e] = tx.CreateBucket(Bytes::of("small"));
    if (e) return e;
    for (int i = 0; i < kSmallBuckets; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "b%04d", i);
      auto [b, be] = small->CreateBucket(Bytes::of(name));
      if (be) return be;
      for (int k = 0; k < kSmallPairs; ++k) {
        const std::string key = "k" + std::to_string(k), value = "value " + std::to_string(i * kSmallPairs + k);
        if (Error pe = b->Put(Bytes::of(key), Bytes::of(value))) return pe;
      }
    }
    return Error();
  }, true);
  if (!err.empty()) die(err);
}

// Reads the whole file once, so that the measurements find it in the page cache. The
// buffer is mapped and unmapped here: left on this process's heap, its pages would count
// as the anonymous memory of every measuring process forked after it.
void warm(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) die("open " + path);
  constexpr size_t kBuffer = 16 << 20;
  void* buf = ::mmap(nullptr, kBuffer, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (buf == MAP_FAILED) die("mmap");
  while (::read(fd, buf, kBuffer) > 0) {
  }
  ::munmap(buf, kBuffer);
  ::close(fd);
}

double peakHeapMiB() { return static_cast<double>(bench::heapPeak()) / (1 << 20); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Named figures in the order they were taken.
struct Figures {
  std::vector<std::pair<std::string, double>> list;
  double& operator[](const std::string& name) {
    for (auto& [k, v] : list)
      if (k == name) return v;
    return list.emplace_back(name, 0).second;
  }
  double at(const std::string& name) const {
    for (const auto& [k, v] : list)
      if (k == name) return v;
    return 0;
  }
};

// The figures of one run, in a process of its own so that memory starts from nothing.
Figures measureOnce(const std::string& path, const std::string& dir, int presses) {
  Figures f;
  auto timed = [](const std::function<void()>& fn) {
    const auto start = Clock::now();
    fn();
    return since(start);
  };
  bigfile::Driver d;
  f["first screen s"] = timed([&] { d.open(path); });
  f["details s"] = f["first screen s"] + timed([&] { d.settle(); });
  f["anon after first screen MiB"] = anonMiB();
  f["peak heap after first screen MiB"] = peakHeapMiB();

  f["Enter on big s"] = timed([&] { d.press(bigfile::enter()); });
  d.settle();
  f["rows visible"] = static_cast<double>(d.visibleRows());
  f["anon with big open MiB"] = anonMiB();

  const Path middle = d.rowAt(d.visibleRows() / 2);
  const std::pair<const char*, term::Event> keys[] = {
      {"j", term::charEvent('j')}, {"k", term::charEvent('k')}, {"G", term::charEvent('G')},
      {"g", term::charEvent('g')}, {"Ctrl+F", term::keyEvent(term::keyCtrlF)}, {"Ctrl+B", term::keyEvent(term::keyCtrlB)}};
  for (const auto& [name, event] : keys) {
    const term::Event& key = event;  // for the lambda: clang 14 cannot capture a binding
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
      d.setCursor(middle);
      times.push_back(timed([&] { d.press(key); }));
    }
    f[std::string(name) + " ms"] = median(times) * 1e3;
  }

  d.setCursor(middle);
  f["edit in big with reload s"] = timed([&] { d.editValue("edited"); });
  d.settle();
  // A key after every key of "big" (they start with a zero byte): the pair lands in its last
  // leaf, and the cursor follows it through rename and delete.
  f["create of a pair in big s"] = timed([&] { d.createPair("zz created", "new"); });
  d.settle();
  f["rename of a pair in big s"] = timed([&] { d.rename("zz renamed"); });
  d.settle();
  f["delete of a pair in big s"] = timed([&] { d.deleteItem(); });
  d.settle();
  f["rows visible after the changes"] = static_cast<double>(d.visibleRows());
  f["Ctrl+R s"] = timed([&] { d.press(term::keyEvent(term::keyCtrlR)); });
  d.settle();
  d.setCursor({"small", "b0500"});
  f["JSON export of small/b0500 s"] = timed([&] { d.exportJSON(dir + "/export.json"); });

  // Closed again and reloaded with the cursor on "small": nothing of "big" is held.
  d.setCursor({"big"});
  d.press(bigfile::enter());
  d.setCursor({"small"});
  d.press(term::keyEvent(term::keyCtrlR));
  d.settle();
  f["cursor onto big (k) s"] = timed([&] { d.press(term::charEvent('k')); });
  f["cursor onto big, details s"] = f["cursor onto big (k) s"] + timed([&] { d.settle(); });
  f["anon at the end MiB"] = anonMiB();
  f["peak heap at the end MiB"] = peakHeapMiB();
  return f;
}

// Runs measureOnce in a child; its figures come back as "name=value" lines.
Figures measureInChild(const std::string& path, const std::string& dir, int presses) {
  int fds[2];
  if (::pipe(fds) != 0) die("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    for (const auto& [k, v] : measureOnce(path, dir, presses).list) out += k + "=" + std::to_string(v) + "\n";
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("the measuring process failed on " + path);
  Figures f;
  for (size_t at = 0; at < text.size();) {
    const size_t eol = text.find('\n', at), eq = text.find('=', at);
    f[text.substr(at, eq - at)] = std::strtod(text.c_str() + eq + 1, nullptr);
    at = eol + 1;
  }
  return f;
}

void report(const FileSpec& shape, const std::string& path, const std::vector<Figures>& runs) {
  const double gib = static_cast<double>(fs::file_size(path)) / (1 << 30);
  std::printf("\nfile %s: %zu pairs in \"big\", %d buckets of %d pairs in \"small\"; %.2f GiB; %zu runs (medians)\n",
              shape.name.c_str(), shape.pairs, kSmallBuckets, kSmallPairs, gib, runs.size());
  for (const auto& [name, value] : runs.front().list) {
    std::vector<double> all;
    for (const Figures& r : runs) all.push_back(r.at(name));
    const double m = median(all);
    const bool ms = name.size() > 3 && name.compare(name.size() - 3, 3, " ms") == 0;
    const bool s = name.size() > 2 && name.compare(name.size() - 2, 2, " s") == 0;
    if (s)
      std::printf("  %-40s %10.3f s   (%.1f ms)\n", name.substr(0, name.size() - 2).c_str(), m, m * 1e3);
    else if (ms)
      std::printf("  %-40s %10.3f ms\n", name.substr(0, name.size() - 3).c_str(), m);
    else
      std::printf("  %-40s %10.1f\n", name.c_str(), m);
  }
  std::fflush(stdout);
}

bool inside(const fs::path& dir, const fs::path& root) {
  const std::string d = fs::weakly_canonical(dir).string() + "/", r = fs::weakly_canonical(root).string() + "/";
  return d.compare(0, r.size(), r) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("VORP_BIGFILE_DIR");
  std::string dir = env && *env ? env : "/work/bigfiles";
  int runs = 3, presses = 21;
  bool writeOnly = false;
  std::vector<std::string> which;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "-runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "-presses" && i + 1 < argc) presses = std::max(1, std::atoi(argv[++i]));
    else if (a == "-write") writeOnly = true;
    else if (a == "a" || a == "b" || a == "c" || a == "t")
      which.push_back(a);
    else
      die("usage: bigfile [-dir D] [-runs N] [-presses N] [-write] [a] [b] [c] [t]");
  }
  if (which.empty()) which = {"a", "b", "c", "t"};
  if (inside(dir, DUNSKIP_SOURCE_DIR)) die("the folder " + dir + " lies inside the source tree; name another with -dir");
  fs::create_directories(dir);
  for (const FileSpec& shape : kFiles) {
    if (std::find(which.begin(), which.end(), shape.name) == which.end()) continue;
    const std::string path = dir + "/bigfile_" + shape.name + ".vorp";
    if (!fs::exists(path)) {
      std::fprintf(stderr, "writing %s (%zu pairs) once\n", path.c_str(), shape.pairs);
      generate(path, shape.pairs);
    }
    if (writeOnly) continue;
    warm(path);
    std::vector<Figures> all;
    for (int r = 0; r < runs; ++r) all.push_back(measureInChild(path, dir, presses));
    report(shape, path, all);
  }
  return 0;
}
