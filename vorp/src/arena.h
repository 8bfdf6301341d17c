// Per-transaction store for the bytes the engine copies (keys, values, inline bucket values,
// nodes detached from the map). Everything it hands out stays put until the arena dies with
// its transaction; nothing is freed one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vorp/bytes.h"

namespace vorp {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // n bytes, uninitialised, 8-byte aligned; stable until the arena is destroyed or reset.
  uint8_t* alloc(size_t n);
  // n zero bytes.
  uint8_t* zeroed(size_t n);
  // A present copy of b's bytes (absent and empty both give present and empty).
  Bytes copy(Bytes b);
  // Drops everything handed out so far.
  void reset();

 private:
  static constexpr size_t kChunk = 64 * 1024;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  uint8_t* cur_ = nullptr;
  size_t left_ = 0;
};

}  // namespace vorp
