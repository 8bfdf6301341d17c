// Walks one bucket in key order, in reverse, or from the place of one key. vorp/vorp.h states
// what each call does (BUCKETS AND CURSORS); this header declares them and the Run they give.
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

  std::pair<Bytes, Bytes> First();
  std::pair<Bytes, Bytes> Next();
  std::pair<Bytes, Bytes> Last();
  std::pair<Bytes, Bytes> Prev();
  std::pair<Bytes, Bytes> Seek(Bytes key);

  struct Run {
    size_t entries = 0;  // 0: the entry is a sub-bucket, a writer's in-memory node or none
    Bytes bytes;         // from the first key's first byte to the last value's last, in file order
  };
  Run PairRun(bool back = false) const;
  std::pair<Bytes, Bytes> Skip(size_t n, bool back = false);

 private:
  friend class Bucket;
  friend class Tx;
  explicit Cursor(std::unique_ptr<CursorImpl> impl);
  std::unique_ptr<CursorImpl> impl_;
};

}  // namespace vorp
