// libFuzzer target: arbitrary bytes opened as a database file, every bucket walked,
// recursively, with ForEach, cursors and point reads, the consistency check run and the
// vorp tool's read paths (dump, stats, compact) taken; then
// one small change committed and all of it repeated. An engine error and a fatal stop with a message are acceptable
// outcomes; a crash, a sanitizer report, a leak, a hang or runaway memory is a finding.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vorp/vorp.h"
#include "vorptool/dump.h"
#include "vorptool/io.h"

#include "vorp/sys.h"

namespace {

using vorp::Bytes;
using vorp::Error;

constexpr int kPageSize = 4096;

// Thrown by the fatal clean-up hook: unwinds out of the engine instead of exiting.
struct FatalStop {};

void stopByThrowing() {
  vorp::setFatalCleanup(stopByThrowing);  // the hook runs once per arming
  throw FatalStop{};
}

// The real system, with a fixed page size, no flushing, and a record of every descriptor
// and map the engine holds, so that a handle abandoned by a fatal stop can be released.
class FuzzSys : public vorp::Sys {
 public:
  int open(const char* path, int flags, mode_t mode) override {
    int fd = Sys::open(path, flags, mode);
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }
  int close(int fd) override {
    std::erase(fds_, fd);
    return Sys::close(fd);
  }
  void* mmap(size_t len, int prot, int flags, int fd) override {
    void* p = Sys::mmap(len, prot, flags, fd);
    if (p != MAP_FAILED) maps_.push_back({p, len});
    return p;
  }
  int munmap(void* addr, size_t len) override {
    std::erase_if(maps_, [&](const Map& m) { return m.addr == addr; });
    return Sys::munmap(addr, len);
  }
  int fdatasync(int) override { return 0; }
  int fsync(int) override { return 0; }
  int pageSize() override { return kPageSize; }

  void releaseAll() {
    for (const Map& m : maps_) Sys::munmap(m.addr, m.len);
    for (int fd : fds_) Sys::close(fd);
    maps_.clear();
    fds_.clear();
  }

 private:
  struct Map {
    void* addr;
    size_t len;
  };
  std::vector<int> fds_;
  std::vector<Map> maps_;
};

// Bounds the walk: a damaged file may nest a bucket inside itself or repeat pages.
struct Walk {
  long entries = 100000;
  long fullBytes = 32 << 20;  // bytes read in full; beyond that only the ends are touched
  unsigned sum = 0;

  void touch(Bytes b) {
    if (b.absent() || b.empty()) return;
    if (fullBytes > 0) {
      fullBytes -= static_cast<long>(b.size());
      for (size_t i = 0; i < b.size(); ++i) sum += b.data()[i];
    } else {
      sum += b.data()[0] + b.data()[b.size() - 1];
    }
  }
};

const Error& walkStop() {
  static const Error e = Error::make("walk budget spent");
  return e;
}

void walkBucket(vorp::Bucket& b, int depth, Walk& w) {
  if (depth > 40) return;
  // A damaged file may end the walk with an error; the walk is there to read, not to judge.
  (void)b.ForEach([&](Bytes k, Bytes v) {
    if (--w.entries < 0) return walkStop();
    w.touch(k);
    w.touch(v);
    w.touch(b.Get(k));
    if (v.absent())
      if (vorp::Bucket* child = b.Nested(k)) walkBucket(*child, depth + 1, w);
    return Error();
  });
  vorp::Cursor c = b.Cursor();
  for (auto kv = c.First(); kv.first.present() && --w.entries >= 0; kv = c.Next()) {
    w.touch(kv.first);
    w.touch(kv.second);
  }
  // Run by run, both ways, as the search reads a bucket: a damaged page's runs stay inside it.
  for (bool back : {false, true}) {
    vorp::Cursor r = b.Cursor();
    for (auto kv = back ? r.Last() : r.First(); kv.first.present() && --w.entries >= 0;
         kv = back ? r.Prev() : r.Next()) {
      const vorp::Cursor::Run run = r.PairRun(back);
      w.touch(run.bytes);
      if (run.entries > 1) w.touch(r.Skip(run.entries - 1, back).second);
    }
  }
  w.touch(b.Get(Bytes("\x00", 1)));
  w.touch(b.Get(Bytes::of("\xff\xff\xff")));
}

void walk(vorp::DB& db) {
  // Errors of a damaged file are expected all the way down: only a crash is a finding.
  (void)db.View([](vorp::Tx& tx) {
    Walk w;
    (void)tx.Size();
    (void)tx.ForEach([&](Bytes name, vorp::Bucket* b) {
      w.touch(name);
      if (b) walkBucket(*b, 0, w);
      return w.entries < 0 ? walkStop() : Error();
    });
    w.touch(Bytes::of(std::to_string(w.sum)));
    // The consistency check walks every page of the tree and the free list; its findings
    // are bounded by the file's size whatever the meta claims, so it is read to its end.
    auto q = tx.Check();
    while (q->next()) {
    }
    // The read paths of the vorp tool: dump (its own JSON writer), stats, du and compact.
    std::string json;
    {
      vorptool::Output out(&json);
      (void)vorptool::writeEntries(out, vorptool::Place::top(tx));
    }
    (void)tx.Stats();
    // The sizes end with an error on damage, the top level's and every top-level bucket's.
    (void)tx.Measure(tx.Root());
    (void)tx.ForEach([&](Bytes, vorp::Bucket* b) {
      if (b) (void)tx.Measure(b);
      return Error();
    });
    if (!tx.Writable()) (void)tx.CompactTo([](const uint8_t*, size_t, int64_t) { return Error(); });
    return Error();
  });
}

// One small change in the first two top-level buckets, committed: the writer reads the
// damaged pages into nodes, frees them and reuses the damaged free list.
void change(vorp::DB& db) {
  (void)db.Update([](vorp::Tx& tx) {  // a damaged file may refuse it: only a crash counts
    int n = 0;
    return tx.ForEach([&](Bytes, vorp::Bucket* b) {
      if (!b || ++n > 2) return Error();
      Bytes first = b->Cursor().First().first;
      if (Error e = b->Put(Bytes::of("fuzz-key"), Bytes::of("fuzz-value"))) return e;
      if (first.present() && first.view() != "fuzz-key") return b->Delete(first);
      return Error();
    });
  });
}

std::string inputPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorp_fuzz_XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    return dir + "/input.vorp";
  }();
  return path;
}

// A new file (a new inode) every time: a handle leaked by a fatal stop may still hold
// the lock of the previous one.
void writeInput(const std::string& path, const uint8_t* data, size_t size) {
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (size_t at = 0; at < size;) {
    ssize_t n = ::write(fd, data + at, size - at);
    if (n <= 0) std::abort();
    at += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = inputPath();
  writeInput(path, data, size);
  vorp::setFatalCleanup(stopByThrowing);

  auto* sys = new FuzzSys;
  vorp::Options o;
  o.Timeout = std::chrono::milliseconds(1);
  o.Platform = sys;
  vorp::DB* db = nullptr;
  try {
    auto [handle, err] = vorp::DB::Open(path, 0600, &o);
    if (err) {
      delete sys;
      return 0;
    }
    db = handle.release();
    walk(*db);
    change(*db);
    walk(*db);
    (void)db->Close();  // a failed close of a damaged file is no finding
    delete db;
    delete sys;
  } catch (const FatalStop&) {
    // A clean stop. Its unwinding ended the transaction and released the handle's locks,
    // so a handle that was open is closed as usual; whatever the system still holds for
    // it (a stop inside Open) is released here.
    delete db;
    sys->releaseAll();
    delete sys;
  }
  vorp::setFatalCleanup(nullptr);
  return 0;
}
