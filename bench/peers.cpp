// bench/peers: the same workloads on the engine, on LMDB and on SQLite, each run in a
// child process of its own on a fresh file in one temporary directory, engines
// interleaved per workload, several rounds; prints one table of medians.
//
//   peers [--n N] [--rounds R] [--dir DIR] [--engines vorp,lmdb,sqlite]
//         [--workloads D0,W1,W2,W3,W4,W5,W6] [--keep] [--reuse] [--vorp-fill F]
//
// --keep leaves the files in DIR; --reuse also skips the untimed runs of W1 and W2 that
// make the files other workloads read, where those files exist (for profiling one
// workload).
// Workloads (keys 16 bytes, values 100 bytes):
//   D0  1000 × (one 4 KiB positioned write + fdatasync): the disk's floor
//   W1  N sequential keys put in one transaction, committed
//   W2  the same keys in random order, on another fresh file
//   W3  N random point reads of existing keys in one read transaction (W1's file)
//   W4  one cursor pass over W1's file, summing value lengths
//   W5  1000 durable commits of one random existing key each (W2's file)
//   W6  open W1's file and copy every key and value into memory
// Peak memory is the child's maximum resident set (wait4) less what it held before the
// engine was touched (the generated keys and values); it includes mapped file pages. The
// write calls and bytes of W5 are the kernel's count (/proc/self/io) over the timed part.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/peers.h"

#ifndef PEERS_BUILD_TYPE
#define PEERS_BUILD_TYPE "unknown"
#endif

namespace peers {
namespace {

constexpr int kCommits = 1000;  // W5 and D0

uint64_t splitmix(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

Data generate(size_t n, bool withValues) {
  Data d;
  d.n = n;
  d.keys.resize(n * kKeySize);
  uint64_t s = 42;
  for (size_t i = 0; i < n; ++i) {
    uint8_t* k = d.keys.data() + i * kKeySize;
    for (int b = 0; b < 8; ++b) k[b] = static_cast<uint8_t>(uint64_t(i) >> (56 - 8 * b));
    uint64_t r = splitmix(s);
    std::memcpy(k + 8, &r, 8);
  }
  if (withValues) {
    d.values.resize(n * kValueSize);
    uint64_t v = 7;
    for (size_t i = 0; i < d.values.size(); i += 8) {
      uint64_t r = splitmix(v);
      std::memcpy(d.values.data() + i, &r, std::min<size_t>(8, d.values.size() - i));
    }
  }
  return d;
}

std::vector<uint32_t> identity(size_t n) {
  std::vector<uint32_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint32_t>(i);
  return p;
}

std::vector<uint32_t> permutation(size_t n, uint64_t seed) {
  std::vector<uint32_t> p = identity(n);
  for (size_t i = n; i > 1; --i) std::swap(p[i - 1], p[splitmix(seed) % i]);
  return p;
}

int64_t residentKb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long size = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

WriteCount WriteCount::now() {
  WriteCount w;
  FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return w;
  char name[32];
  long long v;
  while (std::fscanf(f, "%31s %lld", name, &v) == 2) {
    if (std::strcmp(name, "syscw:") == 0) w.calls = v;
    if (std::strcmp(name, "wchar:") == 0) w.bytes = v;
  }
  std::fclose(f);
  return w;
}

namespace {

int64_t fileBytes(const Peer& p, const std::string& path) {
  int64_t total = 0;
  for (const auto& f : p.files(path)) {
    struct stat st;
    if (::stat(f.c_str(), &st) == 0) total += st.st_size;
  }
  return total;
}

void removeFiles(const Peer* p, const std::string& path) {
  if (p)
    for (const auto& f : p->files(path)) ::unlink(f.c_str());
  else
    ::unlink(path.c_str());
}

// What a child sends back through its pipe.
struct Report {
  int ok = 0;
  double seconds = 0;
  int64_t baselineKb = 0;
  int64_t fileBytes = 0;
  WriteCount writes;
  char error[240] = {};
};

struct Sample {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;
  int64_t fileBytes = 0;
  WriteCount writes;
  std::string error;
};

// Runs fn in a child process; fn fills the report's seconds and fileBytes and returns
// after noting its baseline; failures arrive as exceptions.
Sample inChild(const std::function<void(Report&)>& fn) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    ::close(fds[0]);
    Report r;
    try {
      fn(r);
      r.ok = 1;
    } catch (const std::exception& e) {
      std::snprintf(r.error, sizeof r.error, "%s", e.what());
    }
    ssize_t w = ::write(fds[1], &r, sizeof r);
    _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  ::close(fds[1]);
  Report r;
  size_t got = 0;
  while (got < sizeof r) {
    ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&r) + got, sizeof r - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fds[0]);
  int status = 0;
  struct rusage ru;
  std::memset(&ru, 0, sizeof ru);
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  Sample s;
  if (got != sizeof r) {
    std::ostringstream o;
    if (WIFSIGNALED(status))
      o << "killed by signal " << WTERMSIG(status);
    else
      o << "exited with status " << WEXITSTATUS(status);
    s.error = o.str();
    return s;
  }
  s.ok = r.ok != 0;
  s.error = r.error;
  s.seconds = r.seconds;
  s.fileBytes = r.fileBytes;
  s.writes = r.writes;
  s.peakMiB = static_cast<double>(ru.ru_maxrss - r.baselineKb) / 1024.0;
  return s;
}

struct Options {
  size_t n = 1000000;
  int rounds = 3;
  std::string dir;
  std::vector<std::string> engines{"vorp", "lmdb", "sqlite"};
  std::vector<std::string> workloads{"D0", "W1", "W2", "W3", "W4", "W5", "W6"};
  bool keep = false;
  double vorpFill = 0;  // > 0: the engine's buckets use this fill factor
  bool reuse = false;   // files of W1/W2 that exist are used as they are (for profiling)
};

std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: peers [--n N] [--rounds R] [--dir DIR] [--engines vorp,lmdb,sqlite]\n"
               "             [--workloads D0,W1,W2,W3,W4,W5,W6] [--keep] [--reuse] [--vorp-fill F]\n");
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "--n")
      o.n = std::stoull(value());
    else if (a == "--rounds")
      o.rounds = std::stoi(value());
    else if (a == "--dir")
      o.dir = value();
    else if (a == "--engines")
      o.engines = splitList(value());
    else if (a == "--workloads")
      o.workloads = splitList(value());
    else if (a == "--keep")
      o.keep = true;
    else if (a == "--reuse")
      o.keep = o.reuse = true;
    else if (a == "--vorp-fill")
      o.vorpFill = std::stod(value());
    else
      usage();
  }
  if (o.n < 2 || o.rounds < 1 || o.engines.empty()) usage();
  return o;
}

std::unique_ptr<Peer> makePeer(const std::string& name, const Options& o) {
  if (name == "vorp") return makeVorp(o.vorpFill);
  if (name == "lmdb") return makeLmdb();
  if (name == "sqlite") return makeSqlite();
  std::fprintf(stderr, "peers: unknown engine %s\n", name.c_str());
  std::exit(2);
}

void expect(bool cond, const std::string& what) {
  if (!cond) throw Failure("wrong result: " + what);
}

// One child run of workload w on engine p in round r.
Sample runOne(const std::string& w, Peer& p, const Options& o, const std::string& seqFile,
              const std::string& randFile, int round) {
  const size_t n = o.n;
  return inChild([&](Report& r) {
    Timer t;
    if (w == "W1" || w == "W2") {
      const std::string& file = w == "W1" ? seqFile : randFile;
      removeFiles(&p, file);
      Data d = generate(n, true);
      std::vector<uint32_t> order = w == "W1" ? identity(n) : permutation(n, 1000 + round);
      r.baselineKb = residentKb();
      p.load(file, d, order, t);
      r.fileBytes = fileBytes(p, file);
    } else if (w == "W3") {
      Data d = generate(n, false);
      std::vector<uint32_t> order = permutation(n, 2000 + round);
      r.baselineKb = residentKb();
      uint64_t sum = p.pointReads(seqFile, d, order, t);
      expect(sum == n * kValueSize, "sum of value lengths");
    } else if (w == "W4") {
      r.baselineKb = residentKb();
      uint64_t count = 0;
      uint64_t sum = p.scan(seqFile, count, t);
      expect(count == n, "number of pairs");
      expect(sum == n * kValueSize, "sum of value lengths");
    } else if (w == "W5") {
      Data d = generate(n, true);
      std::vector<uint32_t> perm = permutation(n, 3000 + round);
      std::vector<uint32_t> keys(perm.begin(), perm.begin() + std::min<size_t>(kCommits, n));
      std::vector<uint32_t> values(keys.size());
      for (size_t i = 0; i < keys.size(); ++i) values[i] = static_cast<uint32_t>((keys[i] + 1) % n);
      r.baselineKb = residentKb();
      p.commits(randFile, d, keys, values, t);
    } else if (w == "W6") {
      Data d = generate(n, true);
      Arena a;
      a.bytes.reserve(n * (kKeySize + kValueSize));
      a.sizes.reserve(2 * n);
      r.baselineKb = residentKb();
      p.copyAll(seqFile, a, t);
      expect(a.sizes.size() == 2 * n, "number of pairs");
      expect(a.bytes.size() == n * (kKeySize + kValueSize), "bytes copied");
      const uint8_t* at = a.bytes.data();
      for (size_t i = 0; i < n; ++i, at += kKeySize + kValueSize) {
        expect(std::memcmp(at, d.key(i), kKeySize) == 0, "key " + std::to_string(i));
        expect(std::memcmp(at + kKeySize, d.value(i), kValueSize) == 0, "value " + std::to_string(i));
      }
    }
    r.seconds = t.seconds();
    r.writes = t.writes();
  });
}

Sample runDisk(const std::string& file) {
  return inChild([&](Report& r) {
    constexpr size_t kPage = 4096, kSlots = 1024;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw Failure(std::string("open: ") + std::strerror(errno));
    std::vector<uint8_t> page(kPage, 0xA5);
    // Allocate the blocks first so the timed writes change no file metadata.
    for (size_t i = 0; i < kSlots; ++i)
      if (::pwrite(fd, page.data(), kPage, static_cast<off_t>(i * kPage)) != static_cast<ssize_t>(kPage))
        throw Failure("pwrite");
    if (::fsync(fd) != 0) throw Failure("fsync");
    r.baselineKb = residentKb();
    Timer t;
    t.start();
    for (int i = 0; i < kCommits; ++i) {
      page[0] = static_cast<uint8_t>(i);
      if (::pwrite(fd, page.data(), kPage, static_cast<off_t>((i % kSlots) * kPage)) != static_cast<ssize_t>(kPage))
        throw Failure("pwrite");
      if (::fdatasync(fd) != 0) throw Failure("fdatasync");
    }
    t.stop();
    ::close(fd);
    ::unlink(file.c_str());
    r.seconds = t.seconds();
  });
}

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::string fmtTime(double s) {
  char buf[32];
  if (std::isnan(s)) return "FAIL";
  if (s >= 1)
    std::snprintf(buf, sizeof buf, "%.3f s", s);
  else if (s >= 1e-3)
    std::snprintf(buf, sizeof buf, "%.1f ms", s * 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.1f us", s * 1e6);
  return buf;
}

std::string fmtNum(double v, const char* f) {
  if (std::isnan(v)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Samples of one (workload, engine): times, peak memory, file sizes, write calls and
// bytes per commit (W5).
struct Cell {
  std::vector<double> seconds, peakMiB, fileMiB, callsPerCommit, bytesPerCommit;
  std::vector<std::string> errors;
};

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

struct Row {
  std::string id, title;
  double goalLmdb;  // largest time ratio vorp/LMDB that meets the goal; 0: none
  bool goalSqlite;  // vorp must be faster than SQLite
};

int run(const Options& o) {
  std::string dir = o.dir;
  if (dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/peers.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = buf.data();
  } else {
    ::mkdir(dir.c_str(), 0700);
  }

  std::vector<std::unique_ptr<Peer>> peers;
  for (const auto& e : o.engines) peers.push_back(makePeer(e, o));
  const size_t ne = peers.size();
  auto seqFile = [&](size_t e) { return dir + "/" + o.engines[e] + "-seq.db"; };
  auto randFile = [&](size_t e) { return dir + "/" + o.engines[e] + "-rand.db"; };

  // A workload reads the file of W1 (W3, W4, W6) or W2 (W5); when that one is not
  // measured it is still run, untimed, to make the file.
  auto wanted = [&](const std::string& w) { return contains(o.workloads, w); };
  bool needSeq = wanted("W3") || wanted("W4") || wanted("W6");
  bool needRand = wanted("W5");
  std::vector<std::string> order;
  for (const char* w : {"D0", "W1", "W2", "W3", "W4", "W5", "W6"}) {
    bool prep = (std::string(w) == "W1" && needSeq) || (std::string(w) == "W2" && needRand);
    if (wanted(w) || prep) order.push_back(w);
  }

  std::map<std::string, std::vector<Cell>> cells;
  std::vector<double> disk;
  for (int round = 0; round < o.rounds; ++round) {
    for (const auto& w : order) {
      if (w == "D0") {
        Sample s = runDisk(dir + "/d0.bin");
        std::fprintf(stderr, "round %d D0: %s\n", round + 1, s.ok ? fmtTime(s.seconds).c_str() : s.error.c_str());
        if (s.ok) disk.push_back(s.seconds);
        continue;
      }
      auto& row = cells[w];
      row.resize(ne);
      for (size_t k = 0; k < ne; ++k) {
        size_t e = (k + static_cast<size_t>(round)) % ne;  // rotate who goes first
        if (o.reuse && !wanted(w)) {
          struct stat st;
          if (::stat((w == "W1" ? seqFile(e) : randFile(e)).c_str(), &st) == 0) continue;
        }
        Sample s = runOne(w, *peers[e], o, seqFile(e), randFile(e), round);
        std::fprintf(stderr, "round %d %s %-6s: %s\n", round + 1, w.c_str(), peers[e]->name().c_str(),
                     s.ok ? (fmtTime(s.seconds) + ", peak " + fmtNum(s.peakMiB, "%.1f") + " MiB").c_str()
                          : s.error.c_str());
        if (!s.ok) {
          row[e].errors.push_back(s.error);
          continue;
        }
        row[e].seconds.push_back(s.seconds);
        row[e].peakMiB.push_back(s.peakMiB);
        if (w == "W1") row[e].fileMiB.push_back(static_cast<double>(s.fileBytes) / (1 << 20));
        if (w == "W5") {
          row[e].callsPerCommit.push_back(static_cast<double>(s.writes.calls) / kCommits);
          row[e].bytesPerCommit.push_back(static_cast<double>(s.writes.bytes) / kCommits);
        }
      }
    }
    if (!o.keep)
      for (size_t e = 0; e < ne; ++e) {
        removeFiles(peers[e].get(), seqFile(e));
        removeFiles(peers[e].get(), randFile(e));
      }
  }
  if (!o.keep) ::rmdir(dir.c_str());

  // The table.
  auto index = [&](const char* name) -> int {
    for (size_t e = 0; e < ne; ++e)
      if (o.engines[e] == name) return static_cast<int>(e);
    return -1;
  };
  const int iv = index("vorp"), il = index("lmdb"), is = index("sqlite");
  auto med = [&](const std::string& w, int e, std::vector<double> Cell::*field) -> double {
    if (e < 0 || !cells.count(w)) return NAN;
    const Cell& c = cells[w][static_cast<size_t>(e)];
    if (!c.errors.empty()) return NAN;
    return median(c.*field);
  };
  // A time for the table: "-" for an engine not measured, "FAIL" for one that failed.
  auto timeText = [&](const std::string& w, int e) -> std::string {
    if (e < 0 || !cells.count(w)) return "-";
    if (!cells[w][static_cast<size_t>(e)].errors.empty()) return "FAIL";
    return fmtTime(med(w, e, &Cell::seconds));
  };
  auto ratio = [](double a, double b) { return (std::isnan(a) || std::isnan(b) || b == 0) ? NAN : a / b; };
  auto mark = [](bool ok) { return ok ? "ok" : "MISS"; };

  std::printf("\npeers: N=%zu, key %zu B, value %zu B, %d round%s, medians; build %s; dir %s\n", o.n, kKeySize,
              kValueSize, o.rounds, o.rounds == 1 ? "" : "s", PEERS_BUILD_TYPE, dir.c_str());
  for (size_t e = 0; e < ne; ++e) std::printf("  %-7s %s\n", peers[e]->name().c_str(), peers[e]->config().c_str());
  std::printf("\n");

  const Row rows[] = {
      {"W1", "sequential puts, 1 commit", 1.5, true},
      {"W2", "random puts, 1 commit", 2.0, true},
      {"W3", "random gets, 1 read tx", 1.3, true},
      {"W4", "cursor scan", 1.3, true},
      {"W5", "commits of 1 put each", 1.0 / 0.95, false},
      {"W6", "open + copy all pairs", 1.5, true},
  };
  std::printf("%-44s %10s %10s %10s  %-14s %-14s\n", "workload (time)", "vorp", "LMDB", "SQLite", "vorp/LMDB",
              "vorp/SQLite");
  const double d0 = median(disk);
  if (wanted("D0"))
    std::printf("%-44s %10s\n", ("D0 " + std::to_string(kCommits) + " x (4 KiB pwrite+fdatasync)").c_str(),
                fmtTime(d0).c_str());
  for (const Row& r : rows) {
    if (!wanted(r.id)) continue;
    std::string title = r.id + " " + (r.id == "W5" ? std::to_string(kCommits) : std::to_string(o.n)) + " " + r.title;
    double v = med(r.id, iv, &Cell::seconds), l = med(r.id, il, &Cell::seconds), s = med(r.id, is, &Cell::seconds);
    double rl = ratio(v, l), rs = ratio(v, s);
    std::string gl = std::isnan(rl) ? "" : fmtNum(rl, "%.2f") + " " + mark(rl <= r.goalLmdb);
    std::string gs = std::isnan(rs) ? "" : fmtNum(rs, "%.2f") + (r.goalSqlite ? std::string(" ") + mark(rs < 1) : "");
    std::printf("%-44s %10s %10s %10s  %-14s %-14s\n", title.c_str(), timeText(r.id, iv).c_str(),
                timeText(r.id, il).c_str(), timeText(r.id, is).c_str(), gl.c_str(), gs.c_str());
  }
  if (wanted("W5")) {
    auto rate = [&](int e) { return 1.0 * kCommits / med("W5", e, &Cell::seconds); };
    double v = rate(iv);
    std::printf("%-44s %10s %10s %10s  %-14s\n", "W5 commits per second", fmtNum(v, "%.0f").c_str(),
                fmtNum(rate(il), "%.0f").c_str(), fmtNum(rate(is), "%.0f").c_str(),
                std::isnan(ratio(v, rate(il))) ? ""
                                               : (fmtNum(ratio(v, rate(il)), "%.2f") + " " + mark(ratio(v, rate(il)) >= 0.95)).c_str());
    if (wanted("D0")) {
      // A commit flushes twice, so two D0 operations are its floor.
      double floorRate = kCommits / (2 * d0);
      double vs = ratio(floorRate, v);
      std::printf("%-44s %10s %10s %10s  %-14s\n", "W5 floor 2 x D0 per commit (per s)", fmtNum(floorRate, "%.0f").c_str(),
                  "", "", std::isnan(vs) ? "" : ("x" + fmtNum(vs, "%.2f") + " " + mark(vs <= 1.3)).c_str());
    }
    for (auto [title, field, format] : {std::tuple{"W5 bytes written per commit", &Cell::bytesPerCommit, "%.0f"},
                                        std::tuple{"W5 write calls per commit", &Cell::callsPerCommit, "%.2f"}}) {
      double vb = med("W5", iv, field), lb = med("W5", il, field);
      std::printf("%-44s %10s %10s %10s  %-14s\n", title, fmtNum(vb, format).c_str(), fmtNum(lb, format).c_str(),
                  fmtNum(med("W5", is, field), format).c_str(), fmtNum(ratio(vb, lb), "%.2f").c_str());
    }
  }
  if (wanted("W1")) {
    double v = med("W1", iv, &Cell::fileMiB), l = med("W1", il, &Cell::fileMiB), s = med("W1", is, &Cell::fileMiB);
    double rl = ratio(v, l);
    std::printf("%-44s %10s %10s %10s  %-14s %-14s\n", "file size after W1 (MiB)", fmtNum(v, "%.1f").c_str(),
                fmtNum(l, "%.1f").c_str(), fmtNum(s, "%.1f").c_str(),
                std::isnan(rl) ? "" : (fmtNum(rl, "%.2f") + " " + mark(rl <= 1.3)).c_str(),
                fmtNum(ratio(v, s), "%.2f").c_str());
  }
  std::printf("\n%-44s %10s %10s %10s  %-14s\n", "peak memory above baseline (MiB)", "vorp", "LMDB", "SQLite",
              "vorp/LMDB");
  for (const Row& r : rows) {
    if (!wanted(r.id)) continue;
    double v = med(r.id, iv, &Cell::peakMiB), l = med(r.id, il, &Cell::peakMiB), rl = ratio(v, l);
    // A load holds its pages in memory until it commits: no more than half again LMDB's.
    bool load = r.id == "W1" || r.id == "W2";
    std::string gl = std::isnan(rl) ? "" : fmtNum(rl, "%.2f") + (load ? std::string(" ") + mark(rl <= 1.5) : "");
    std::printf("%-44s %10s %10s %10s  %-14s\n", r.id.c_str(), fmtNum(v, "%.1f").c_str(), fmtNum(l, "%.1f").c_str(),
                fmtNum(med(r.id, is, &Cell::peakMiB), "%.1f").c_str(), gl.c_str());
  }
  bool failed = false;
  for (auto& [w, row] : cells)
    for (size_t e = 0; e < row.size(); ++e)
      for (const auto& err : row[e].errors) {
        std::printf("FAILED %s %s: %s\n", w.c_str(), peers[e]->name().c_str(), err.c_str());
        failed = true;
      }
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace peers

int main(int argc, char** argv) { return peers::run(peers::parse(argc, argv)); }
