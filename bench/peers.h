// Side-by-side benchmark of the engine against LMDB and SQLite: the workloads and the
// adapter interface each engine implements. One adapter call runs one workload on one
// file; the adapter brackets exactly the measured part with Timer::start/stop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace peers {

inline constexpr size_t kKeySize = 16;
inline constexpr size_t kValueSize = 100;

// Keys and values of one run, generated the same way in every process. Key i sorts
// before key i+1 (big-endian index, then pseudo-random bytes); values are pseudo-random.
// Engines that keep views of put values (the engine under test) rely on these buffers
// outliving the transaction, so they live for the whole child process.
struct Data {
  size_t n = 0;
  std::vector<uint8_t> keys;    // n × kKeySize
  std::vector<uint8_t> values;  // n × kValueSize
  const uint8_t* key(size_t i) const { return keys.data() + i * kKeySize; }
  const uint8_t* value(size_t i) const { return values.data() + i * kValueSize; }
};

// Destination of W6: every key and value appended to one buffer.
struct Arena {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> sizes;  // key size, value size, key size, ...
  void add(const void* p, size_t len) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + len);
    sizes.push_back(static_cast<uint32_t>(len));
  }
};

// The process's write calls so far (write, pwrite, writev, pwritev) and the bytes they
// passed, as the kernel counts them (/proc/self/io); zero where it does not.
struct WriteCount {
  int64_t calls = 0;
  int64_t bytes = 0;
  static WriteCount now();
};

// Times the measured part, and counts the write calls made in it.
class Timer {
 public:
  void start() {
    w0_ = WriteCount::now();
    t0_ = std::chrono::steady_clock::now();
  }
  void stop() {
    total_ += std::chrono::steady_clock::now() - t0_;
    WriteCount w = WriteCount::now();
    writes_.calls += w.calls - w0_.calls;
    writes_.bytes += w.bytes - w0_.bytes;
  }
  double seconds() const { return std::chrono::duration<double>(total_).count(); }
  const WriteCount& writes() const { return writes_; }

 private:
  std::chrono::steady_clock::time_point t0_{};
  std::chrono::steady_clock::duration total_{};
  WriteCount w0_, writes_;
};

// Thrown by adapters; the child reports the text and the table shows the run as failed.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Peer {
 public:
  virtual ~Peer() = default;
  virtual std::string name() const = 0;
  // How the engine is configured, one line for the table header.
  virtual std::string config() const = 0;
  // Every file the engine keeps for the database at path (for sizes and removal).
  virtual std::vector<std::string> files(const std::string& path) const { return {path}; }

  // W1/W2: put the keys in the given order in one transaction and commit it.
  virtual void load(const std::string& path, const Data& d, const std::vector<uint32_t>& order, Timer& t) = 0;
  // W3: read the keys in the given order in one read transaction; returns the sum of
  // the value lengths.
  virtual uint64_t pointReads(const std::string& path, const Data& d, const std::vector<uint32_t>& order,
                              Timer& t) = 0;
  // W4: one cursor pass over every pair; returns the sum of the value lengths, and the
  // number of pairs in count.
  virtual uint64_t scan(const std::string& path, uint64_t& count, Timer& t) = 0;
  // W5: one durable commit per key: key d.key(keys[i]) gets value d.value(values[i]).
  virtual void commits(const std::string& path, const Data& d, const std::vector<uint32_t>& keys,
                       const std::vector<uint32_t>& values, Timer& t) = 0;
  // W6: open the file, copy every key and value into the arena, close it.
  virtual void copyAll(const std::string& path, Arena& a, Timer& t) = 0;
};

// fillPercent > 0 sets the bucket's fill factor for the loads; otherwise the default.
std::unique_ptr<Peer> makeVorp(double fillPercent);
std::unique_ptr<Peer> makeLmdb();
std::unique_ptr<Peer> makeSqlite();

}  // namespace peers
