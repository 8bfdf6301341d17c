// Walks one bucket in key order. Results are views valid until the transaction ends.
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

 private:
  friend class Bucket;
  explicit Cursor(std::unique_ptr<CursorImpl> impl);
  std::unique_ptr<CursorImpl> impl_;
};

}  // namespace vorp
