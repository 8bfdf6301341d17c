/*
 * Converts the meta record between its fixed byte layout and a Meta, and picks which of two
 * records is in force. Writing computes the checksum over the encoded fields; reading decodes
 * without judging, and validate decides afterwards.
 */
#include "meta.h"

#include <utility>

#include "vorp/fatal.h"

namespace vorp {

uint64_t fnv1a64(const uint8_t* p, size_t n) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

Meta Meta::current(const uint8_t* rec0, const uint8_t* rec1) {
  Meta a = decode(rec0), b = decode(rec1);
  // After the swap a holds the larger txid. With txids 7 and 8, record 8 is tried first, and 7 is
  // returned if 8 fails validation.
  if (b.txid > a.txid) std::swap(a, b);
  if (a.validate().ok()) return a;
  if (b.validate().ok()) return b;
  fatal("vorp.DB.meta(): invalid meta pages");
}

// The offsets must match encode exactly; root fills bytes 16 to 31.
Meta Meta::decode(const uint8_t* rec) {
  Meta m;
  m.magic = load32(rec);
  m.version = load32(rec + 4);
  m.pageSize = load32(rec + 8);
  m.flags = load32(rec + 12);
  m.root = BucketHeader::decode(rec + 16);
  m.freelist = load64(rec + 32);
  m.pgid = load64(rec + 40);
  m.txid = load64(rec + 48);
  m.checksum = load64(rec + 56);
  return m;
}

void Meta::encode(uint8_t* rec) const {
  store32(rec, magic);
  store32(rec + 4, version);
  store32(rec + 8, pageSize);
  store32(rec + 12, flags);
  root.encode(rec + 16);
  store64(rec + 32, freelist);
  store64(rec + 40, pgid);
  store64(rec + 48, txid);
  store64(rec + 56, checksum);
}

uint64_t Meta::sum64() const {
  uint8_t rec[metaSize];
  encode(rec);
  // The hash stops before the checksum field, so the old checksum encoded there has no effect.
  return fnv1a64(rec, metaChecksumOffset);
}

Error Meta::validate() const {
  if (magic != vorp::magic) return ErrInvalid;
  if (version != vorp::version) return ErrVersionMismatch;
  if (checksum != 0 && checksum != sum64()) return ErrChecksum;
  return Error();
}

void Meta::write(MutPage p) {
  if (root.root >= pgid)
    fatal("root bucket pgid (" + std::to_string(root.root) + ") above high water mark (" + std::to_string(pgid) + ")");
  if (freelist >= pgid)
    fatal("freelist pgid (" + std::to_string(freelist) + ") above high water mark (" + std::to_string(pgid) + ")");
  // Consecutive txids alternate pages: 8 goes to page 0 and 9 to page 1, leaving the preceding
  // record intact.
  p.setId(txid % 2);
  p.setFlags(p.flags() | metaPageFlag);
  // Must follow every field change and precede encode, which stores it.
  checksum = sum64();
  encode(p.data() + pageHeaderSize);
}

}  // namespace vorp
