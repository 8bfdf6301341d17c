// The meta record at offset 16 of pages 0 and 1, and the bucket header it embeds.
#pragma once

#include <cstdint>

#include "vorp/errors.h"
#include "page.h"

namespace vorp {

inline constexpr size_t metaSize = 64;
// Record bytes covered by the checksum: everything before it.
inline constexpr size_t metaChecksumOffset = 56;

// Header of a bucket value: the bucket's root page id (0 when inline) and its sequence.
struct BucketHeader {
  vorp::pgid root = 0;
  uint64_t sequence = 0;

  static BucketHeader decode(const uint8_t* p) { return {load64(p), load64(p + 8)}; }
  void encode(uint8_t* p) const {
    store64(p, root);
    store64(p + 8, sequence);
  }
};

struct Meta {
  uint32_t magic = 0;
  uint32_t version = 0;
  uint32_t pageSize = 0;
  uint32_t flags = 0;
  BucketHeader root;
  vorp::pgid freelist = 0;
  vorp::pgid pgid = 0;
  vorp::txid txid = 0;
  uint64_t checksum = 0;

  // rec points at the 64 record bytes (page offset 16).
  static Meta decode(const uint8_t* rec);
  // The current one of the records of pages 0 and 1: the valid one with the larger txid
  // (page 0 on a tie). Stops the program when neither is valid.
  static Meta current(const uint8_t* rec0, const uint8_t* rec1);
  void encode(uint8_t* rec) const;
  // FNV-1a 64 of the encoded record bytes 0..55.
  uint64_t sum64() const;
  // ErrInvalid, ErrVersionMismatch or ErrChecksum, checked in that order; success otherwise.
  Error validate() const;
  // Stores this record into a zero-filled meta page buffer: header id txid % 2, the meta
  // flag, and a fresh checksum (which this record also takes). Stops the program when root
  // or freelist lies at or above pgid.
  void write(MutPage p);
};

// FNV-1a 64-bit hash.
uint64_t fnv1a64(const uint8_t* p, size_t n);

}  // namespace vorp
