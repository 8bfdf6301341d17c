// The pairs of a big benchmark bucket: 16-byte keys (big-endian index, then random bytes)
// and 100-byte random values, appended in key order; and the writer of a file around one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "vorp/vorp.h"

namespace bench {

constexpr size_t kBigKey = 16, kBigValue = 100;

// Appends pairs first .. first + n - 1 to big, packing its pages full (keys only grow).
inline vorp::Error putBigPairs(vorp::Bucket& big, size_t first, size_t n, std::mt19937_64& rng) {
  big.FillPercent = 1.0;
  uint8_t key[kBigKey], value[kBigValue];
  for (size_t i = first; i < first + n; ++i) {
    for (int k = 0; k < 8; ++k) key[k] = static_cast<uint8_t>(i >> (56 - 8 * k));
    uint64_t r = rng();
    std::memcpy(key + 8, &r, 8);
    for (size_t k = 0; k < kBigValue; k += 8) {
      r = rng();
      std::memcpy(value + k, &r, std::min<size_t>(8, kBigValue - k));
    }
    if (vorp::Error e = big.Put(vorp::Bytes(key, kBigKey), vorp::Bytes(value, kBigValue))) return e;
  }
  return vorp::Error();
}

// Writes a new file at path by way of path + ".part", renamed into place once complete:
// setUp makes its buckets, "big" among them, in one transaction; then pairs big pairs go
// into "big", batch to a transaction, without flushes until the last. Every 20 batches it
// reports on standard error when asked. The error's text, or empty.
inline std::string writeBigFile(const std::string& path, size_t pairs, size_t batch,
                                const std::function<vorp::Error(vorp::Tx&)>& setUp, bool report) {
  using Clock = std::chrono::steady_clock;
  const std::string part = path + ".part";
  std::filesystem::remove(part);
  auto [h, err] = vorp::DB::Open(part, 0600);
  if (err) return "creating " + part + ": " + err.message();
  h->NoSync = true;
  std::mt19937_64 rng(42);
  const auto start = Clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  err = h->Update(setUp);
  for (size_t done = 0; !err && done < pairs; done += batch) {
    err = h->Update([&](vorp::Tx& tx) {
      return putBigPairs(*tx.Bucket(vorp::Bytes::of("big")), done, std::min(batch, pairs - done), rng);
    });
    if (report && done % (batch * 20) == 0) std::fprintf(stderr, "  %zu pairs, %.0f s\n", done, seconds());
  }
  if (err) return "writing " + part + ": " + err.message();
  h->NoSync = false;
  if (vorp::Error e = h->Update([](vorp::Tx&) { return vorp::Error(); })) return "flushing " + part + ": " + e.message();
  if (vorp::Error e = h->Close()) return "closing " + part + ": " + e.message();
  std::filesystem::rename(part, path);
  std::fprintf(stderr, "  wrote %s in %.0f s\n", path.c_str(), seconds());
  return {};
}

}  // namespace bench
