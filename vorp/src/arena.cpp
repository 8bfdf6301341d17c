#include "arena.h"

#include <cstring>

namespace vorp {

uint8_t* Arena::alloc(size_t n) {
  // Every request gets a pointer of its own, also for zero bytes.
  n = n ? (n + 7) & ~size_t(7) : 8;
  if (n > left_) {
    // Large requests get a chunk of their own, so the current chunk keeps its room.
    if (n > kChunk / 4) {
      chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(n));
      return chunks_.back().get();
    }
    chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kChunk));
    cur_ = chunks_.back().get();
    left_ = kChunk;
  }
  uint8_t* p = cur_;
  cur_ += n;
  left_ -= n;
  return p;
}

uint8_t* Arena::zeroed(size_t n) {
  uint8_t* p = alloc(n);
  std::memset(p, 0, n);
  return p;
}

Bytes Arena::copy(Bytes b) {
  if (b.size() == 0) return Bytes(static_cast<const uint8_t*>(nullptr), 0);
  uint8_t* p = alloc(b.size());
  std::memcpy(p, b.data(), b.size());
  return Bytes(p, b.size());
}

void Arena::reset() {
  chunks_.clear();
  cur_ = nullptr;
  left_ = 0;
}

}  // namespace vorp
