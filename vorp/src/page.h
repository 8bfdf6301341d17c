// Pages of a database file: the fixed constants of the format, little-endian field access,
// bounds-checked views of page headers and elements, and sorted page-id lists.
//
// Every offset and length read from a page is checked against the bytes the view covers
// before it is followed; a violation is a damaged file and stops the program with a message
// naming the page. Fields are read with memcpy, so no alignment is ever assumed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vorp/bytes.h"

namespace vorp {

static_assert(std::endian::native == std::endian::little, "the file format is little-endian");

using pgid = uint64_t;
using txid = uint64_t;

inline constexpr uint32_t magic = 0xED0CDAED;
inline constexpr uint32_t version = 2;

inline constexpr size_t pageHeaderSize = 16;
inline constexpr size_t branchPageElementSize = 16;
inline constexpr size_t leafPageElementSize = 16;
inline constexpr size_t bucketHeaderSize = 16;

inline constexpr uint16_t branchPageFlag = 0x01;
inline constexpr uint16_t leafPageFlag = 0x02;
inline constexpr uint16_t metaPageFlag = 0x04;
inline constexpr uint16_t freelistPageFlag = 0x10;

inline constexpr uint32_t bucketLeafFlag = 0x01;

// The map and the largest in-memory page range are bounded by the address space: 256 TiB
// and 2 GiB on a 64-bit build, 2 GiB and 256 MiB on a 32-bit one. The file format is the
// same on both; a file larger than a 32-bit build can map opens only on a 64-bit one.
inline constexpr bool wideAddresses = sizeof(void*) >= 8;
inline constexpr int64_t maxMapSize = wideAddresses ? 0xFFFFFFFFFFFF : 0x7FFFFFFF;
inline constexpr int64_t maxMmapStep = 1 << 30;
inline constexpr int64_t maxAllocSize = wideAddresses ? 0x7FFFFFFF : 0x0FFFFFFF;

// The long form of a free-list page is marked by this count.
inline constexpr uint16_t freelistLongCount = 0xFFFF;
// Most elements a branch or leaf page can hold.
inline constexpr size_t maxPageElements = 0xFFFE;

inline uint16_t load16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t load32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline uint64_t load64(const uint8_t* p) { uint64_t v; std::memcpy(&v, p, 8); return v; }
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// "branch", "leaf", "meta", "freelist" or "unknown<%02x>", tested in that order.
std::string pageTypeName(uint16_t flags);

struct LeafElem {
  uint32_t flags = 0;
  Bytes key;
  Bytes value;
};

struct BranchElem {
  Bytes key;
  pgid id = 0;
};

// Read-only view of one page (with its overflow pages) or of an inline bucket's embedded
// page. The view covers len() bytes; a view is never made shorter than the page header.
class Page {
 public:
  Page() = default;
  Page(const uint8_t* data, size_t len) : data_(data), len_(len) {}

  explicit operator bool() const { return data_ != nullptr; }
  const uint8_t* data() const { return data_; }
  size_t len() const { return len_; }

  pgid id() const { return load64(data_); }
  uint16_t flags() const { return load16(data_ + 8); }
  uint16_t count() const { return load16(data_ + 10); }
  uint32_t overflow() const { return load32(data_ + 12); }
  bool isBranch() const { return flags() & branchPageFlag; }
  bool isLeaf() const { return flags() & leafPageFlag; }
  std::string typeName() const { return pageTypeName(flags()); }

  // Element i (i < count()); stops the program if it or its data lies outside the view.
  LeafElem leafElement(size_t i) const;
  Bytes leafKey(size_t i) const;
  uint32_t leafFlags(size_t i) const;
  // Elements whose flags have all of mask set; checks the element array once.
  size_t leafCountWithFlags(uint32_t mask) const;
  BranchElem branchElement(size_t i) const;
  Bytes branchKey(size_t i) const;
  pgid branchPgid(size_t i) const;

  // n bytes at off, checked against the view.
  Bytes slice(size_t off, size_t n) const;

  // A branch or leaf page's first element that it or its data lies outside the view, without
  // stopping the program; nullopt when every element lies inside.
  std::optional<size_t> firstElementOutside() const;

 private:
  const uint8_t* element(size_t i) const;
  Bytes data(const uint8_t* elem, uint32_t pos, uint64_t skip, uint32_t n) const;
  [[noreturn]] void damaged(const char* what, size_t i) const;

  const uint8_t* data_ = nullptr;
  size_t len_ = 0;
};

// Writable view of a page buffer (zero-filled, (overflow + 1) pages long).
class MutPage {
 public:
  MutPage() = default;
  MutPage(uint8_t* data, size_t len) : data_(data), len_(len) {}

  explicit operator bool() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }
  size_t len() const { return len_; }
  Page view() const { return Page(data_, len_); }

  pgid id() const { return load64(data_); }
  uint16_t flags() const { return load16(data_ + 8); }
  uint16_t count() const { return load16(data_ + 10); }
  uint32_t overflow() const { return load32(data_ + 12); }
  void setId(pgid id) const { store64(data_, id); }
  void setFlags(uint16_t f) const { store16(data_ + 8, f); }
  void setCount(uint16_t c) const { store16(data_ + 10, c); }
  void setOverflow(uint32_t o) const { store32(data_ + 12, o); }

 private:
  uint8_t* data_ = nullptr;
  size_t len_ = 0;
};

// A buffer for a run of new pages; single-page buffers are recycled by the handle.
using PageBuffer = std::vector<uint8_t>;

// A long value of a new run that is written from where it lies rather than through the
// run's buffer, which leaves it out: its bytes go in at offset at of the buffer, after the
// buffer's bytes before at. Its owner keeps it until the run is written.
struct OutsideBytes {
  size_t at = 0;
  Bytes bytes;
};
using OutsideList = std::vector<OutsideBytes>;

// Sorted page-id lists.
using pgids = std::vector<pgid>;

// Merges the ascending lists a and b into dst (duplicates kept, a's first); stops the
// program if dst is shorter than both together.
void mergepgids(std::span<pgid> dst, std::span<const pgid> a, std::span<const pgid> b);
// a and b merged into a new list (a or b itself when the other is empty).
pgids merge(const pgids& a, const pgids& b);

}  // namespace vorp
