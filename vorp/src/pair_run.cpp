// CursorImpl::PairRun and Skip (Cursor::PairRun, Cursor::Skip): a reader's view of the pairs around a cursor as one
// block of the page, and the jump past them. A leaf page written by the engine stores its
// entries' keys and values back to back in key order; the run follows that layout only as
// far as the page's elements say so, so a damaged page yields shorter runs, never bytes
// outside the page.
#include "cursor.h"

#include <algorithm>

#include "vorp/fatal.h"

namespace vorp {

namespace {

// Where element i's key starts and its value ends, as offsets into the page (64 bits: no
// length read from the file wraps around), and whether it is a pair.
struct Span {
  uint64_t start = 0, end = 0;
  bool pair = false;
};

Span spanOf(const uint8_t* page, size_t i) {
  const uint64_t at = pageHeaderSize + i * leafPageElementSize;
  const uint8_t* e = page + at;
  const uint64_t start = at + load32(e + 4);
  return {start, start + load32(e + 8) + load32(e + 12), (load32(e) & bucketLeafFlag) == 0};
}

}  // namespace

Cursor::Run CursorImpl::PairRun(bool back) const {
  if (depth_ == 0) return {};
  const ElemRef& e = here();
  if (e.node || !e.page.isLeaf()) return {};
  const Page p = e.page;
  // Only elements whose 16 bytes lie inside the page are looked at.
  const size_t inside =
      p.len() < pageHeaderSize ? 0 : (p.len() - pageHeaderSize) / leafPageElementSize;
  const size_t count = std::min<size_t>(p.count(), inside);
  if (e.index >= count) return {};
  const Span here = spanOf(p.data(), e.index);
  if (!here.pair || here.end > p.len()) return {};
  uint64_t lo = here.start, hi = here.end;
  size_t n = 1;
  if (back) {
    for (size_t i = e.index; i-- > 0; ++n) {
      const Span s = spanOf(p.data(), i);
      if (!s.pair || s.end != lo) break;
      lo = s.start;
    }
  } else {
    for (size_t i = e.index + 1; i < count; ++i, ++n) {
      const Span s = spanOf(p.data(), i);
      if (!s.pair || s.start != hi || s.end > p.len()) break;
      hi = s.end;
    }
  }
  return {n, Bytes(p.data() + lo, size_t(hi - lo))};
}

std::pair<Bytes, Bytes> CursorImpl::Skip(size_t n, bool back) {
  assertThat(depth_ > 0, "skip: the cursor stands on no entry");
  ElemRef& e = stack_[depth_ - 1];
  assertThat(e.isLeaf() && (back ? n <= e.index : e.index + n < e.count()),
             "skip: beyond the cursor's leaf");
  e.index = back ? e.index - n : e.index + n;
  const KeyValue kv = keyValue();
  return {kv.key, (kv.flags & bucketLeafFlag) ? Bytes() : kv.value};
}

}  // namespace vorp
