/*
 * Gives the writer zeroed page buffers and places each run, first from the free list, else at the
 * caller's high-water mark. Buffers come back through recycle, which zeroes them so that allocate
 * can reuse one as it is. The mark moves only once the reservation has succeeded, so a failed call
 * leaves it unchanged.
 */
#include "page_allocator.h"

#include <algorithm>
#include <string>

#include "vorp/fatal.h"

namespace vorp {

void PageAllocator::reset() {
  freelist_ = Freelist();
  pool_.clear();
}

std::pair<PageBuffer, Error> PageAllocator::allocate(
    size_t count, size_t ps, pgid& mark, const std::function<Error(uint64_t bytes)>& reserve,
    size_t outside) {
  assertThat(outside + pageHeaderSize <= count * ps, "allocate: the values left out fill the run");
  PageBuffer buf;
  if (count == 1 && outside == 0 && !pool_.empty()) {
    buf = std::move(pool_.back());
    pool_.pop_back();
  } else {
    buf.assign(count * ps - outside, 0);
  }
  MutPage p(buf.data(), buf.size());
  p.setOverflow(uint32_t(count - 1));

  if (pgid id = freelist_.allocate(count)) {
    // A valid list names only pages below the mark; one above it (a damaged list) would be
    // written at an offset that can wrap around onto pages in use.
    if (id + count > mark || id + count < id)
      fatal("page " + std::to_string(id) + " from the free list lies above the high water mark (" +
            std::to_string(mark) + ")");
    p.setId(id);
    return {std::move(buf), Error()};
  }
  const pgid id = mark;
  p.setId(id);
  // The reservation reaches one page past the run: id 10, count 3 and ps 4096 ask for 14 * 4096 =
  // 57344 bytes.
  uint64_t minsz;
  if (__builtin_add_overflow(id, count + 1, &minsz) || __builtin_mul_overflow(minsz, uint64_t(ps), &minsz) ||
      minsz > uint64_t(maxMapSize))
    return {PageBuffer(), wrapError("mmap allocate error: ", Error::make("mmap too large"))};
  if (Error e = reserve(minsz)) return {PageBuffer(), wrapError("mmap allocate error: ", e)};
  mark += count;
  return {std::move(buf), Error()};
}

void PageAllocator::recycle(PageBuffer&& buf, size_t ps) {
  // A buffer shortened by outside bytes differs from ps too and is dropped, so allocate can take
  // any pooled one unchecked.
  if (buf.size() != ps || pool_.size() >= maxPooled) return;
  std::fill(buf.begin(), buf.end(), uint8_t(0));
  pool_.push_back(std::move(buf));
}

}  // namespace vorp
