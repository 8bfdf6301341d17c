// A depth-first walk in key order of one bucket (or of the top level) and of every bucket
// nested in it, on a stack of its own: nesting of any depth costs memory, never C++ stack.
#pragma once

#include <cstddef>
#include <memory>

#include "vorp/bytes.h"
#include "vorp/errors.h"

namespace vorp {

class Bucket;
class Tx;
class BucketWalkImpl;

// Nested buckets are opened from their entries, never looked up again by name. Damage
// that would make the walk go on for ever, read outside the file or skip a bucket ends it
// with an error naming the page: a bucket nested inside itself, two entries naming the
// same tree ("multiple references"), a bucket root beyond the end of the file, a bucket
// value too short for its header, keys out of order, a pair at the top level.
class BucketWalk {
 public:
  enum class Step {
    Pair,   // Key(), Value()
    Enter,  // Key() names a bucket; its entries come next, one level deeper
    Leave,  // the bucket entered at this Depth() has no more entries
    End,    // done; Err() says what stopped the walk early, if anything
  };

  // from: the bucket whose entries are walked; nullptr walks the top level. The
  // transaction must stay open and unchanged during the walk.
  BucketWalk(Tx& tx, Bucket* from);
  BucketWalk(BucketWalk&&) noexcept;
  BucketWalk& operator=(BucketWalk&&) noexcept;
  ~BucketWalk();

  Step Next();
  Bytes Key() const;
  Bytes Value() const;
  // Level of the entry of the last step: 0 for the entries of from.
  size_t Depth() const;
  const Error& Err() const;

 private:
  std::unique_ptr<BucketWalkImpl> impl_;
};

}  // namespace vorp
