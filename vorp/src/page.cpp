/*
 * Decodes page elements with bounds checks and merges sorted page-id lists. The element getters
 * first pass through element, which checks the fixed-size record, and those that return a key or
 * value then use data to check the bytes it points to. A failed check ends in damaged, which stops
 * the program, while firstElementOutside reports the index instead.
 */
#include "page.h"

#include <algorithm>
#include <cstdio>

#include "vorp/fatal.h"

namespace vorp {

std::string pageTypeName(uint16_t flags) {
  if (flags & branchPageFlag) return "branch";
  if (flags & leafPageFlag) return "leaf";
  if (flags & metaPageFlag) return "meta";
  if (flags & freelistPageFlag) return "freelist";
  char buf[24];
  std::snprintf(buf, sizeof buf, "unknown<%02x>", flags);
  return buf;
}

void Page::damaged(const char* what, size_t i) const {
  fatal("page " + std::to_string(id()) + ": " + what + " " + std::to_string(i) + " lies outside the page");
}

const uint8_t* Page::element(size_t i) const {
  if (i >= count() || pageHeaderSize + (i + 1) * leafPageElementSize > len_) damaged("element", i);
  // Branch and leaf elements are both 16 bytes, so one stride serves both kinds of page.
  return data_ + pageHeaderSize + i * leafPageElementSize;
}

// The n bytes that start skip bytes after the element's pos; all arithmetic in 64 bits so
// that no length read from the file can wrap around.
Bytes Page::data(const uint8_t* elem, uint32_t pos, uint64_t skip, uint32_t n) const {
  // pos counts from the element, and skip steps over the key to reach the value. An element at 16
  // with pos 32 and a 3-byte key has its value at 16 + 32 + 3 = 51.
  uint64_t start = uint64_t(elem - data_) + pos + skip;
  if (start + n > len_) damaged("data of element", size_t(elem - data_ - pageHeaderSize) / leafPageElementSize);
  return Bytes(data_ + start, n);
}

LeafElem Page::leafElement(size_t i) const {
  const uint8_t* e = element(i);
  uint32_t pos = load32(e + 4), ksize = load32(e + 8), vsize = load32(e + 12);
  Bytes key = data(e, pos, 0, ksize);
  return {load32(e), key, data(e, pos, ksize, vsize)};
}

Bytes Page::leafKey(size_t i) const {
  const uint8_t* e = element(i);
  return data(e, load32(e + 4), 0, load32(e + 8));
}

uint32_t Page::leafFlags(size_t i) const { return load32(element(i)); }

size_t Page::leafCountWithFlags(uint32_t mask) const {
  const size_t n = count();
  // Checking the whole array here lets the loop read without a check per element. On failure the
  // index is the first element that does not fit: with 100 bytes, (100 - 16) / 16 = 5, as element
  // 5 would end at 112.
  if (pageHeaderSize + n * leafPageElementSize > len_)
    damaged("element", len_ < pageHeaderSize ? 0 : (len_ - pageHeaderSize) / leafPageElementSize);
  size_t with = 0;
  for (const uint8_t *e = data_ + pageHeaderSize, *end = e + n * leafPageElementSize; e != end; e += leafPageElementSize)
    with += (load32(e) & mask) == mask;
  return with;
}

BranchElem Page::branchElement(size_t i) const {
  const uint8_t* e = element(i);
  return {data(e, load32(e), 0, load32(e + 4)), load64(e + 8)};
}

Bytes Page::branchKey(size_t i) const {
  const uint8_t* e = element(i);
  return data(e, load32(e), 0, load32(e + 4));
}

std::optional<size_t> Page::firstElementOutside() const {
  const bool leaf = isLeaf();
  for (size_t i = 0, n = count(); i < n; i++) {
    const uint64_t at = pageHeaderSize + i * leafPageElementSize;
    if (at + leafPageElementSize > len_) return i;
    const uint8_t* e = data_ + at;
    // at is 64 bits wide and comes first in the sum, so the 32-bit lengths are added without
    // wrapping.
    const uint64_t end = leaf ? at + load32(e + 4) + load32(e + 8) + load32(e + 12) : at + load32(e) + load32(e + 4);
    if (end > len_) return i;
  }
  return std::nullopt;
}

pgid Page::branchPgid(size_t i) const { return load64(element(i) + 8); }

Bytes Page::slice(size_t off, size_t n) const {
  if (uint64_t(off) + n > len_) fatal("page " + std::to_string(id()) + ": read beyond the page");
  return Bytes(data_ + off, n);
}

void mergepgids(std::span<pgid> dst, std::span<const pgid> a, std::span<const pgid> b) {
  if (dst.size() < a.size() + b.size())
    fatal("mergepgids bad len " + std::to_string(dst.size()) + " < " + std::to_string(a.size()) + " + " +
          std::to_string(b.size()));
  if (a.empty()) {
    std::copy(b.begin(), b.end(), dst.begin());
    return;
  }
  if (b.empty()) {
    std::copy(a.begin(), a.end(), dst.begin());
    return;
  }
  // Runs alternate: copy the ids of lead up to follow's first, then swap roles.
  std::span<const pgid> lead = a, follow = b;
  if (b[0] < a[0]) std::swap(lead, follow);
  auto out = dst.begin();
  for (;;) {
    // lead[0] is never above follow[0], so upper_bound gives at least 1 and each round advances;
    // lower_bound would give 0 on equal first ids and loop forever. For {1,5,9} and {3,5} the
    // rounds copy 1, then 3 and 5, and the last copy adds 5 and 9.
    size_t k = std::upper_bound(lead.begin(), lead.end(), follow[0]) - lead.begin();
    out = std::copy(lead.begin(), lead.begin() + k, out);
    if (k >= lead.size()) break;
    std::span<const pgid> rest = lead.subspan(k);
    lead = follow;
    follow = rest;
  }
  std::copy(follow.begin(), follow.end(), out);
}

pgids merge(const pgids& a, const pgids& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  // mergepgids writes into the span it gets and cannot grow it, so the list has its full length
  // beforehand.
  pgids out(a.size() + b.size());
  mergepgids(out, a, b);
  return out;
}

}  // namespace vorp
