// The pairs of a big benchmark bucket: 16-byte keys (big-endian index, then random bytes)
// and 100-byte random values, appended in key order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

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

}  // namespace bench
