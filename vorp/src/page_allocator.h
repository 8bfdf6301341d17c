// Pages for the write transaction: the free-page list, a pool of one-page buffers written
// and given back, and the high-water mark, beyond which a run is placed when the list has
// none. Touched only by the writer (under the writer's lock) and by Open/Close.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "freelist.h"
#include "page.h"
#include "vorp/errors.h"

namespace vorp {

class PageAllocator {
 public:
  Freelist& freelist() { return freelist_; }
  const Freelist& freelist() const { return freelist_; }
  // Forgets the list and the pool (the handle is closing).
  void reset();

  // A zeroed buffer for a run of count pages of ps bytes, its id and overflow set: the
  // first run of the free list, else at mark, which moves on by count. reserve(bytes) makes
  // the map cover a file of that many bytes before the mark passes its end. The buffer is
  // shorter by outside bytes, those of the values written from where they lie (OutsideBytes).
  [[nodiscard]] std::pair<PageBuffer, Error> allocate(
      size_t count, size_t ps, pgid& mark, const std::function<Error(uint64_t bytes)>& reserve,
      size_t outside = 0);
  // Takes back the buffer of a run written to the file, for reuse when it is one page.
  void recycle(PageBuffer&& buf, size_t ps);

 private:
  // Single-page buffers kept for reuse; a bulk commit would otherwise leave its whole
  // size parked in the pool for the life of the handle.
  static constexpr size_t maxPooled = 1024;

  Freelist freelist_;
  std::vector<PageBuffer> pool_;
};

}  // namespace vorp
