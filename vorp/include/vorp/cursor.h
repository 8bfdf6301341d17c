// Walks one bucket in key order, in reverse, or from the place of one key. Results are views valid until the transaction ends.
#pragma once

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

 private:
  friend class Bucket;
  friend class Tx;
  explicit Cursor(std::unique_ptr<CursorImpl> impl);
  std::unique_ptr<CursorImpl> impl_;
};

}  // namespace vorp
