// A handle on one bucket of a transaction: a named collection of pairs and further buckets.
// vorp/vorp.h states what each call does (BUCKETS AND CURSORS, OWNERSHIP AND LIFETIMES);
// this header only declares them.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include "vorp/bytes.h"
#include "vorp/cursor.h"
#include "vorp/errors.h"

namespace vorp {

class BucketImpl;

// Longest key and longest value Put accepts.
inline constexpr size_t MaxKeySize = 32768;
inline constexpr size_t MaxValueSize = 2147483646;

class Bucket {
 public:
  // --- reads
  // (C++ reserves the class's own name for constructors, so this is not called Bucket.)
  vorp::Bucket* Nested(Bytes name);
  Bytes Get(Bytes key) const;
  Error ForEach(const std::function<Error(Bytes key, Bytes value)>& fn) const;
  vorp::Cursor Cursor() const;
  bool Writable() const;

  // --- writes
  [[nodiscard]] std::pair<vorp::Bucket*, Error> CreateBucket(Bytes key);
  Error DeleteBucket(Bytes key);
  Error RenameBucket(Bytes from, Bytes to);
  Error Put(Bytes key, Bytes value);
  // Put without copying the value: its bytes must stay readable and unchanged until the
  // transaction ends.
  Error PutBorrowed(Bytes key, Bytes value);
  Error Delete(Bytes key);

  double FillPercent = 0.5;

 private:
  friend class BucketImpl;  // the only kind of Bucket there is
  Bucket() = default;
  Bucket(const Bucket&) = default;
  Bucket& operator=(const Bucket&) = default;
  ~Bucket() = default;
};

}  // namespace vorp
