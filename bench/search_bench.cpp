// Searching a whole file for a text it does not hold (the scan rate: file bytes per second),
// and the go-to seek into a big bucket, on a file in the shape of bench/bigfile's: VORP_BENCH_N
// pairs (default 1,000,000; 16-byte keys, 100-byte values) in the bucket "big", and 1,000
// buckets of 10 pairs inside the bucket "small". The file is $VORP_SEARCH_FILE, opened
// read-only (for example the 20,000,000-pair file bench/bigfile writes; written there once
// when missing), or else a scratch file generated for the run.
//
//   VORP_SEARCH_FILE=/work/bigfiles/bigfile_a.vorp VORP_BENCH_N=20000000 build/bench/search_bench
//
// Counters: GiB_s is the file's size in use over the CPU time of one search (wall_GiB_s over
// its time on the clock); anon_MiB the process's anonymous resident memory after the
// searches; heap_peak_KiB the most heap one search held above what was in use before it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/heap_count.h"
#include "bench/scratch_db.h"
#include "model/go_to.h"
#include "model/search.h"
#include "vorp/vorp.h"

namespace {

using bench::anonMiB;

using vorp::Bytes;
using vorp::Error;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "search_bench: %s\n", what.c_str());
  std::exit(1);
}

// Writes pairs pairs into the file at handle in the shape of bench/bigfile's 20,000,000-pair
// file: "small" with 1,000 buckets of 10 small pairs, then "big" filled in batches of
// 250,000 pairs (one transaction each, pages packed full) so the writer's memory stays small.
// Keys are the index as 8 big-endian bytes and 8 random ones; values 100 random bytes.
void generate(vorp::DB& handle, size_t pairs) {
  constexpr size_t kBatch = 250000;
  handle.NoSync = true;
  Error err = handle.Update([&](vorp::Tx& tx) -> Error {
    if (auto [b, e] = tx.CreateBucket(Bytes::of("big")); e) return e;
    auto [small, e] = tx.CreateBucket(Bytes::of("small"));
    if (e) return e;
    for (int i = 0; i < 1000; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "b%04d", i);
      auto [b, be] = small->CreateBucket(Bytes::of(name));
      if (be) return be;
      for (int k = 0; k < 10; ++k)
        if (Error pe = b->Put(Bytes::of("k" + std::to_string(k)), Bytes::of("value " + std::to_string(i * 10 + k))))
          return pe;
    }
    return Error();
  });
  std::mt19937_64 rng(42);
  for (size_t done = 0; !err && done < pairs; done += kBatch) {
    err = handle.Update([&](vorp::Tx& tx) -> Error {
      vorp::Bucket& big = *tx.Bucket(Bytes::of("big"));
      big.FillPercent = 1.0;  // keys only ever grow
      uint8_t key[16], value[100];
      for (size_t i = done; i < std::min(pairs, done + kBatch); ++i) {
        for (int b = 0; b < 8; ++b) key[b] = uint8_t(i >> (56 - 8 * b));
        uint64_t r = rng();
        std::memcpy(key + 8, &r, 8);
        for (size_t b = 0; b < sizeof value; b += 8) {
          r = rng();
          std::memcpy(value + b, &r, std::min<size_t>(8, sizeof value - b));
        }
        if (Error e = big.Put(Bytes(key, 16), Bytes(value, sizeof value))) return e;
      }
      return Error();
    });
  }
  if (err) die("generating: " + err.message());
  handle.NoSync = false;
  if (Error e = handle.Update([](vorp::Tx&) { return Error(); })) die("flushing: " + e.message());
}

struct File {
  std::unique_ptr<bench::ScratchDB> scratch;
  std::unique_ptr<vorp::DB> opened;
  vorp::DB* handle = nullptr;
  std::vector<std::string> keys;  // a sample of the big bucket's keys, for go-to

  File() {
    const char* n = std::getenv("VORP_BENCH_N");
    const size_t pairs = n ? std::strtoul(n, nullptr, 10) : 1000000;
    if (const char* path = std::getenv("VORP_SEARCH_FILE")) {
      if (!std::filesystem::exists(path)) {
        // Written once under a temporary name; complete once it has its own.
        const std::string part = std::string(path) + ".part";
        std::filesystem::remove(part);
        auto [w, err] = vorp::DB::Open(part, 0600);
        if (err) die(part + ": " + err.message());
        std::fprintf(stderr, "writing %s (%zu pairs) once\n", path, pairs);
        generate(*w, pairs);
        if (Error e = w->Close()) die(part + ": " + e.message());
        std::filesystem::rename(part, path);
      }
      vorp::Options opts;
      opts.ReadOnly = true;
      auto [h, err] = vorp::DB::Open(path, 0600, &opts);
      if (err) die(std::string(path) + ": " + err.message());
      opened = std::move(h);
      handle = opened.get();
    } else {
      scratch = std::make_unique<bench::ScratchDB>("search_bench");
      handle = scratch->handle.get();
      generate(*handle, pairs);
    }
    sampleKeys();
  }

  void sampleKeys() {
    const Error err = handle->View([&](vorp::Tx& tx) -> Error {
      vorp::Bucket* big = tx.Bucket(Bytes::of("big"));
      if (!big) die("the file has no bucket \"big\"");
      std::mt19937_64 rng(7);
      vorp::Cursor c = big->Cursor();
      // Keys start with their index as 8 big-endian bytes: probes below the last index.
      const Bytes last = c.Last().first;
      uint64_t top = 0;
      for (size_t b = 0; b < 8 && b < last.size(); ++b) top = top << 8 | last.data()[b];
      for (int i = 0; i < 1000; ++i) {
        std::string probe(16, '\0');
        const uint64_t at = rng() % (top + 1);
        for (int b = 0; b < 8; ++b) probe[size_t(b)] = char(uint8_t(at >> (56 - 8 * b)));
        for (size_t b = 8; b < 16; ++b) probe[b] = char(rng());
        auto [k, v] = c.Seek(Bytes::of(probe));
        keys.push_back(k.present() ? k.str() : probe);
      }
      return Error();
    });
    if (err) die("sampling keys: " + err.message());
  }
};

File& file() {
  static File f;
  return f;
}

// A search from the bucket "big" (as with the cursor on it) for a text found nowhere:
// every entry of the file is read once. Arg 0: a lower-case text (ASCII case ignored);
// 1: one with an upper-case letter (exact bytes).
void BM_SearchNoMatch(benchmark::State& state) {
  File& f = file();
  const Needle needle(state.range(0) ? "No Such Text" : "no such text");
  int64_t size = 0;
  uint64_t entries = 0;
  size_t heapPeak = 0;
  double wall = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const size_t before = bench::heapInUse();
    bench::resetHeapPeak();
    const Error err = f.handle->View([&](vorp::Tx& tx) -> Error {
      size = tx.Size();
      SearchResult r = searchTree(tx, {"big"}, SearchDirection::Forward, needle, [&](const SearchProgress& p) {
        entries = p.entries;
        return true;
      });
      if (r.outcome != SearchOutcome::NotFound) state.SkipWithError("the text was found");
      return Error();
    });
    if (err) state.SkipWithError(err.message().c_str());
    heapPeak = bench::heapPeak() - before;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
  state.counters["GiB_s"] = benchmark::Counter(double(size) / double(1 << 30) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
  // The same over the time on the clock (GiB_s divides by CPU time): on a busy machine the
  // two differ.
  state.counters["wall_GiB_s"] = double(size) / double(1 << 30) * double(state.iterations()) / wall;
  state.counters["entries"] = double(entries);
  state.counters["heap_peak_KiB"] = double(heapPeak) / 1024.0;
  state.counters["anon_MiB"] = anonMiB();
}

// Go-to in the big bucket: one read transaction and one seek, as the dialog's Enter makes.
void BM_GoTo(benchmark::State& state) {
  File& f = file();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& key = f.keys[i++ % f.keys.size()];
    const Error err = f.handle->View([&](vorp::Tx& tx) -> Error {
      auto target = goToTarget(tx, {"big"}, key);
      benchmark::DoNotOptimize(target);
      if (target.outcome != GoToOutcome::Found) state.SkipWithError("no entry at or after the key");
      return Error();
    });
    if (err) state.SkipWithError(err.message().c_str());
  }
}

BENCHMARK(BM_SearchNoMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_GoTo)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
