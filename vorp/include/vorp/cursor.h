// Walks one bucket in key order, in reverse, or from the place of one key. Results are views valid until the transaction ends.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "vorp/bytes.h"

namespace vorp {

class Bucket;
class CursorImpl;

class Cursor {
 public:
  Cursor(Cursor&&) noexcept;
  Cursor& operator=(Cursor&&) noexcept;
  ~Cursor();

  std::pair<Bytes, Bytes> First();  // key absent: no entry; value absent: sub-bucket
  std::pair<Bytes, Bytes> Next();
  std::pair<Bytes, Bytes> Last();
  std::pair<Bytes, Bytes> Prev();
  // The first entry whose key is at or after key; from there Next and Prev go on.
  std::pair<Bytes, Bytes> Seek(Bytes key);

  // For readers that take in many entries at once (a search scans them as one block): the
  // entry the cursor stands on, when it is a pair, and the pairs after it (back: before it)
  // in the same leaf page, as far as they lie back to back there: key, value, next key, ...
  // A run ends at a sub-bucket, at the end of the leaf, or where the page's layout breaks.
  struct Run {
    size_t entries = 0;  // 0: the entry is a sub-bucket, a writer's in-memory node or none
    Bytes bytes;         // from the first key's first byte to the last value's last, in file order
  };
  // Valid after a call that returned an entry; every byte lies inside the page.
  Run PairRun(bool back = false) const;
  // Moves n entries on (back: back) inside the cursor's leaf, as n calls of Next (Prev)
  // would, and returns the entry reached: n at most a Run's entries - 1.
  std::pair<Bytes, Bytes> Skip(size_t n, bool back = false);

 private:
  friend class Bucket;
  friend class Tx;
  explicit Cursor(std::unique_ptr<CursorImpl> impl);
  std::unique_ptr<CursorImpl> impl_;
};

}  // namespace vorp
