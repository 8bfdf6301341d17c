/*
 * Assembles a database image in memory, page by page, from raw fields. Pages start with a 16-byte
 * header; leaf and branch pages follow it with 16-byte elements and then the data these point to.
 * The builder methods place a page at id * ps in image and return *this, so calls chain. poke()
 * grows the image as needed, while meta(), poke32() and poke64() need the bytes to exist already.
 * Integers are stored in the machine's own byte order.
 */
#include "tests/vorp/file_builder.h"

#include <cstring>

#include "tests/vorp/fault_sys.h"

namespace vorp_test {

namespace {
void put16(std::string& s, size_t off, uint16_t v) { std::memcpy(&s[off], &v, 2); }
void put32(std::string& s, size_t off, uint32_t v) { std::memcpy(&s[off], &v, 4); }
void put64(std::string& s, size_t off, uint64_t v) { std::memcpy(&s[off], &v, 8); }
template <class T>
T get(const std::string& s, size_t off) {
  T v;
  std::memcpy(&v, &s[off], sizeof v);
  return v;
}

// The fields of the record at r, then its checksum.
void storeMeta(std::string& image, size_t r, const MetaFields& m) {
  put32(image, r + 8, m.pageSize);
  put64(image, r + 16, m.root);
  put64(image, r + 32, m.freelist);
  put64(image, r + 40, m.pgid);
  put64(image, r + 48, m.txid);
  // Computed last, over the 56 bytes before it. That takes in bytes not set here, such as the two
  // words at r and r + 4, which must be final by now.
  put64(image, r + 56, fnv(reinterpret_cast<const uint8_t*>(&image[r]), 56));
}
}  // namespace

// Skips the 16-byte page header: with 4096-byte pages, record 1 starts at 4112. The checksum is
// not verified, so a damaged record is returned as it stands.
MetaFields readMeta(const std::string& image, size_t ps, int on) {
  const size_t r = size_t(on) * ps + 16;
  return {get<uint32_t>(image, r + 8), get<uint64_t>(image, r + 16), get<uint64_t>(image, r + 32),
          get<uint64_t>(image, r + 40), get<uint64_t>(image, r + 48)};
}

// change runs once per record, on that record's own fields; to alter just one, it has to tell them
// apart, for example by txid.
void remeta(std::string& image, size_t ps, const std::function<void(MetaFields&)>& change) {
  for (int on : {0, 1}) {
    MetaFields m = readMeta(image, ps, on);
    change(m);
    storeMeta(image, size_t(on) * ps + 16, m);
  }
}

uint64_t fnv(const uint8_t* p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  // Xor comes before the multiplication, which is what makes this the 1a variant. The product
  // wraps modulo 2^64, and n = 0 returns the start value.
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

std::string leafPage(uint64_t id, const std::vector<LeafEntry>& entries, size_t size, uint32_t overflow) {
  std::string p(16 + 16 * entries.size(), '\0');
  put64(p, 0, id);
  put16(p, 8, 0x02);
  put16(p, 10, uint16_t(entries.size()));
  put32(p, 12, overflow);
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t e = 16 + 16 * i;
    put32(p, e, entries[i].flags);
    // The data offset counts from the element, not from the page. With two entries of a one-byte
    // key and value, p starts at 48 bytes: the first element at 16 stores 32, the second at 32
    // stores 50 - 32 = 18.
    put32(p, e + 4, uint32_t(p.size() - e));
    put32(p, e + 8, uint32_t(entries[i].key.size()));
    put32(p, e + 12, uint32_t(entries[i].value.size()));
    p += entries[i].key + entries[i].value;
  }
  // size only pads; a page that is already longer is not cut.
  if (p.size() < size) p.resize(size, '\0');
  return p;
}

std::string bucketValue(uint64_t root) {
  std::string v(16, '\0');
  put64(v, 0, root);
  return v;
}

std::string inlineBucketValue(const std::vector<LeafEntry>& entries) {
  return bucketValue(0) + leafPage(0, entries);
}

FileBuilder& FileBuilder::meta(uint64_t txid, uint64_t root, uint64_t freelist, uint64_t pgid, int on) {
  size_t page = on >= 0 ? size_t(on) : txid % 2;
  size_t off = page * ps;
  put64(image, off, page);
  put16(image, off + 8, 0x04);
  size_t r = off + 16;
  put32(image, r, 0xED0CDAED);
  put32(image, r + 4, 2);
  storeMeta(image, r, {uint32_t(ps), root, freelist, pgid, txid});
  return *this;
}

FileBuilder& FileBuilder::leaf(uint64_t id, const std::vector<LeafEntry>& entries, uint32_t overflow) {
  // No padding is added, so bytes an earlier call left beyond the new data stay in the image.
  std::string p = leafPage(id, entries, 0, overflow);
  return poke(id * ps, p);
}

FileBuilder& FileBuilder::branch(uint64_t id, const std::vector<BranchEntry>& entries) {
  std::string p(16 + 16 * entries.size(), '\0');
  put64(p, 0, id);
  put16(p, 8, 0x01);
  put16(p, 10, uint16_t(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t e = 16 + 16 * i;
    put32(p, e, uint32_t(p.size() - e));
    put32(p, e + 4, uint32_t(entries[i].key.size()));
    put64(p, e + 8, entries[i].pgid);
    p += entries[i].key;
  }
  return poke(id * ps, p);
}

FileBuilder& FileBuilder::freelist(uint64_t id, const std::vector<uint64_t>& ids, uint32_t overflow) {
  std::string p(16, '\0');
  put64(p, 0, id);
  put16(p, 8, 0x10);
  put32(p, 12, overflow);
  // The 16-bit count cannot hold larger numbers, so 0xFFFF acts as a marker, the true count takes
  // 8 bytes at 16, and the ids start at 24.
  if (ids.size() >= 0xFFFF) {
    put16(p, 10, 0xFFFF);
    p.resize(24, '\0');
    put64(p, 16, ids.size());
  } else {
    put16(p, 10, uint16_t(ids.size()));
  }
  size_t at = p.size();
  // A 4096-byte page holds (4096 - 16) / 8 = 510 ids. More run on into the following pages, and
  // overflow is stored as given, not worked out from the size.
  p.resize(at + 8 * ids.size());
  if (!ids.empty()) std::memcpy(&p[at], ids.data(), 8 * ids.size());
  return poke(id * ps, p);
}

FileBuilder& FileBuilder::poke(size_t off, const std::string& bytes) {
  if (image.size() < off + bytes.size()) image.resize(off + bytes.size(), '\0');
  image.replace(off, bytes.size(), bytes);
  return *this;
}

// Leaves a checksum covering these bytes as it was.
FileBuilder& FileBuilder::poke32(size_t off, uint32_t v) {
  put32(image, off, v);
  return *this;
}

FileBuilder& FileBuilder::poke64(size_t off, uint64_t v) {
  put64(image, off, v);
  return *this;
}

FileBuilder FileBuilder::standard(size_t pageSize, size_t pages) {
  FileBuilder b(pageSize, pages);
  b.meta(0, 3, 2, pages).meta(1, 3, 2, pages).freelist(2, {}).leaf(3, {});
  return b;
}

FileBuilder FileBuilder::branchOverLeaves() {
  FileBuilder b = standard(4096, 7);
  // Replaces the empty leaf that standard() put on page 3.
  b.branch(3, {{"b", 4}, {"d", 5}, {"f", 6}});
  b.leaf(4, {{0, "b", "B"}, {0, "c", "C"}}).leaf(5, {{0, "d", "D"}}).leaf(6, {{0, "f", "F"}, {0, "g", "G"}});
  return b;
}

void FileBuilder::writeTo(const std::string& path) const { writeFile(path, image); }

}  // namespace vorp_test
