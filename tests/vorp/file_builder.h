// A builder of database images that lays pages out byte by byte on its own, without the
// engine's writer (no test framework needed: the fuzzer's seed maker uses it too).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorp_test {

struct LeafEntry {
  uint32_t flags = 0;
  std::string key;
  std::string value;
};

struct BranchEntry {
  std::string key;
  uint64_t pgid = 0;
};

// The bytes of a leaf page (header, elements, then key and value data), padded to size.
std::string leafPage(uint64_t id, const std::vector<LeafEntry>& entries, size_t size = 0, uint32_t overflow = 0);
// A sub-bucket value with its own root page, and an inline one holding entries.
std::string bucketValue(uint64_t root);
std::string inlineBucketValue(const std::vector<LeafEntry>& entries);
// Independent FNV-1a 64.
uint64_t fnv(const uint8_t* p, size_t n);

// The fields of a meta record that tests read or change.
struct MetaFields {
  uint32_t pageSize = 0;
  uint64_t root = 0, freelist = 0, pgid = 0, txid = 0;
};
// The meta record of meta page on (0 or 1) of an image of ps-byte pages.
MetaFields readMeta(const std::string& image, size_t ps, int on);
// Changes the meta records of both meta pages, each sealed again with a matching checksum.
void remeta(std::string& image, size_t ps, const std::function<void(MetaFields&)>& change);

class FileBuilder {
 public:
  FileBuilder(size_t pageSize, size_t pages) : ps(pageSize), image(pageSize * pages, '\0') {}

  // Meta record on page txid % 2 (or on page `on` when given). checksum: computed unless
  // a value is given.
  FileBuilder& meta(uint64_t txid, uint64_t root, uint64_t freelist, uint64_t pgid, int on = -1);
  FileBuilder& leaf(uint64_t id, const std::vector<LeafEntry>& entries, uint32_t overflow = 0);
  FileBuilder& branch(uint64_t id, const std::vector<BranchEntry>& entries);
  // Free-list page in the short or long form, as the number of ids asks.
  FileBuilder& freelist(uint64_t id, const std::vector<uint64_t>& ids, uint32_t overflow = 0);
  // Raw bytes at an offset.
  FileBuilder& poke(size_t off, const std::string& bytes);
  FileBuilder& poke32(size_t off, uint32_t v);
  FileBuilder& poke64(size_t off, uint64_t v);

  // The usual frame: metas (txids 0 and 1) naming root page 3 and free list 2, an empty
  // free list, and pgid = the number of pages.
  static FileBuilder standard(size_t pageSize, size_t pages);

  // 4096-byte pages; root page 3 is a branch with keys "b", "d", "f" over leaves 4 ("b",
  // "c"), 5 ("d") and 6 ("f", "g"); values are the keys in upper case. pgid 7.
  static FileBuilder branchOverLeaves();

  void writeTo(const std::string& path) const;

  size_t ps;
  std::string image;
};

}  // namespace vorp_test
