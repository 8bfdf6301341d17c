// Engine throughput with 16-byte keys and 100-byte values: one transaction putting N keys
// in sequential and in random order, N random Gets in one reader, a full cursor scan, and
// one-pair commits flushed to disk. N is 1,000,000 unless VORP_BENCH_N says otherwise; files
// go to VORP_BENCH_DIR (default: the system temp folder).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "vorp/vorp.h"

namespace {

using vorp::Bytes;
using vorp::Error;

constexpr size_t kKey = 16, kValue = 100;

size_t count() {
  const char* n = std::getenv("VORP_BENCH_N");
  return n ? std::strtoul(n, nullptr, 10) : 1000000;
}

std::string dir() {
  const char* d = std::getenv("VORP_BENCH_DIR");
  return d ? d : "/tmp";
}

// Key i sorts before key i+1: big-endian index, then pseudo-random filler.
struct Data {
  size_t n;
  std::vector<uint8_t> keys, values;
  std::vector<size_t> shuffled;
  explicit Data(size_t count) : n(count), keys(count * kKey), values(count * kValue), shuffled(count) {
    std::mt19937_64 rng(42);
    for (size_t i = 0; i < n; ++i) {
      for (int b = 0; b < 8; ++b) keys[i * kKey + b] = static_cast<uint8_t>(i >> (56 - 8 * b));
      for (size_t b = 8; b < kKey; ++b) keys[i * kKey + b] = static_cast<uint8_t>(rng());
    }
    for (uint8_t& v : values) v = static_cast<uint8_t>(rng());
    std::iota(shuffled.begin(), shuffled.end(), size_t{0});
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
  }
  Bytes key(size_t i) const { return Bytes(keys.data() + i * kKey, kKey); }
  Bytes value(size_t i) const { return Bytes(values.data() + i * kValue, kValue); }
};

const Data& data() {
  static const Data d(count());
  return d;
}

const Bytes kBucket = Bytes::of("bench");

std::unique_ptr<vorp::DB> openFresh(const std::string& path) {
  ::unlink(path.c_str());
  auto [db, err] = vorp::DB::Open(path, 0600);
  if (err) std::abort();
  return std::move(db);
}

// Puts every key, in the given order, in one transaction and commits it.
Error putAll(vorp::DB& db, bool randomOrder) {
  const Data& d = data();
  return db.Update([&](vorp::Tx& tx) {
    auto [b, err] = tx.CreateBucket(kBucket);
    if (err) return err;
    for (size_t j = 0; j < d.n; ++j) {
      size_t i = randomOrder ? d.shuffled[j] : j;
      if (Error e = b->Put(d.key(i), d.value(i))) return e;
    }
    return Error();
  });
}

void bulkPut(benchmark::State& state, bool randomOrder) {
  const std::string path = dir() + "/engine_bench_put.vorp";
  data();
  for (auto _ : state) {
    state.PauseTiming();
    auto db = openFresh(path);
    state.ResumeTiming();
    if (Error e = putAll(*db, randomOrder)) state.SkipWithError(e.message().c_str());
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data().n));
  ::unlink(path.c_str());
}
void BM_PutSequential(benchmark::State& state) { bulkPut(state, false); }
void BM_PutRandom(benchmark::State& state) { bulkPut(state, true); }

// One file with every key, shared by the readers.
vorp::DB& filled() {
  static std::unique_ptr<vorp::DB> db = [] {
    const std::string path = dir() + "/engine_bench_read.vorp";
    auto d = openFresh(path);
    ::unlink(path.c_str());  // the open handle keeps the file until the process ends
    if (putAll(*d, false)) std::abort();
    return d;
  }();
  return *db;
}

void BM_GetRandom(benchmark::State& state) {
  const Data& d = data();
  vorp::DB& db = filled();
  for (auto _ : state) {
    size_t found = 0;
    const Error err = db.View([&](vorp::Tx& tx) {
      vorp::Bucket* b = tx.Bucket(kBucket);
      for (size_t j = 0; j < d.n; ++j) found += b->Get(d.key(d.shuffled[j])).size() == kValue;
      return Error();
    });
    if (err) state.SkipWithError(err.message().c_str());
    if (found != d.n) state.SkipWithError("key not found");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * d.n));
}

void BM_CursorScan(benchmark::State& state) {
  vorp::DB& db = filled();
  for (auto _ : state) {
    size_t n = 0, bytes = 0;
    const Error err = db.View([&](vorp::Tx& tx) {
      vorp::Cursor c = tx.Bucket(kBucket)->Cursor();
      for (auto kv = c.First(); kv.first.present(); kv = c.Next()) {
        ++n;
        bytes += kv.second.size();
      }
      return Error();
    });
    benchmark::DoNotOptimize(bytes);
    if (err) state.SkipWithError(err.message().c_str());
    if (n != data().n) state.SkipWithError("scan missed keys");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data().n));
}

// 1,000 transactions of one pair each, every one flushed to disk.
void BM_DurableCommits(benchmark::State& state) {
  const Data& d = data();
  const std::string path = dir() + "/engine_bench_commit.vorp";
  const size_t commits = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = openFresh(path);
    if (Error e = db->Update([](vorp::Tx& tx) { return tx.CreateBucket(kBucket).second; }))
      state.SkipWithError(e.message().c_str());
    state.ResumeTiming();
    for (size_t i = 0; i < commits; ++i) {
      Error e = db->Update([&](vorp::Tx& tx) { return tx.Bucket(kBucket)->Put(d.key(d.shuffled[i]), d.value(i)); });
      if (e) state.SkipWithError(e.message().c_str());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * commits));
  ::unlink(path.c_str());
}

BENCHMARK(BM_PutSequential)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// One iteration: random puts into one transaction are by far the slowest case.
BENCHMARK(BM_PutRandom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_GetRandom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CursorScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DurableCommits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
