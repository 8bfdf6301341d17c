// The walks of nested buckets every reader of a whole tree shares: a path of names down to
// one bucket, and a depth-first walk in key order of one bucket (or of the top level) and of
// every bucket nested in it, on a stack of its own: nesting of any depth costs memory, never
// C++ stack. Both stop on a damaged file rather than crash or go on for ever.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "vorp/bytes.h"
#include "vorp/errors.h"

namespace vorp {

class Bucket;
class Tx;
class BucketWalkImpl;

// Where names led: bucket, or nullptr when names[missing] is missing (or names a pair);
// reached is the deepest bucket found on the way (from itself when names[0] is missing).
struct PathWalk {
  Bucket* bucket = nullptr;
  Bucket* reached = nullptr;
  size_t missing = 0;
};
// names[0] nested in from, each further name in the previous (Bucket::Nested); from itself
// for no names. way, when given, receives from and every bucket found after it, in order.
PathWalk WalkPath(Bucket* from, std::span<const std::string> names,
                  std::vector<Bucket*>* way = nullptr);
// The same from the top level (Tx::Root).
PathWalk WalkPath(Tx& tx, std::span<const std::string> names, std::vector<Bucket*>* way = nullptr);

// The guard of a walk that opens buckets by name against a damaged file whose bucket
// entries share pages (a shared subtree): walking each copy would read the same pages again,
// twice as often a level further down. A bucket's contents are known by where its first
// entry's key lies in the transaction's memory: no two buckets of a sound file share a leaf.
// (A bucket nested inside its own outer buckets Bucket::Nested stops on itself.)
class SeenBuckets {
 public:
  // Where b's first entry lies; nullptr for an empty bucket.
  static const void* Contents(const Bucket& b);
  // Success the first time contents are met (always for nullptr); after that an error of
  // kind corruption naming the bucket name whose contents they are.
  Error Visit(const void* contents, Bytes name);
  Error Visit(const Bucket& b, Bytes name) { return Visit(Contents(b), name); }

 private:
  std::unordered_set<const void*> seen_;
};

class BucketWalk {
 public:
  enum class Step {
    Pair,      // Key(), Value()
    Enter,     // Key() names a bucket; its entries come next, one level deeper
    Leave,     // the bucket entered at this Depth(), named Key(), has no more entries
    Unopened,  // (Open::byName) Key() is an entry of a bucket that its name does not open
    End,       // done; Err() says what stopped the walk early, if anything
  };

  // How the walk opens the nested buckets it meets, and so what damage ends it.
  enum class Open {
    // From the entry it is on. Damage that would make the walk go on for ever, read outside
    // the file or skip a bucket ends it with an error naming the page: a bucket nested
    // inside itself, two entries naming the same tree ("multiple references"), a bucket
    // root beyond the end of the file, a bucket value too short for its header, keys out of
    // order, a pair at the top level.
    fromEntry,
    // By its name, as a lookup (Bucket::Nested) opens it, so that the walk shows what
    // lookups show; the engine's fatal stops on a bucket nested inside itself or beyond the
    // end of the file are its own. An entry of a bucket that its name does not open (a
    // damaged file where a pair of the same name comes first) is Unopened and not walked;
    // a bucket whose contents were met before ends the walk with SeenBuckets' error. The
    // order of keys is not checked, and a pair at the top level is a Pair.
    byName,
  };

  // from: the bucket whose entries are walked; nullptr walks the top level. The
  // transaction must stay open and unchanged during the walk.
  BucketWalk(Tx& tx, Bucket* from, Open open = Open::fromEntry);
  // The walk of from's entries, in from's transaction.
  explicit BucketWalk(Bucket& from, Open open = Open::fromEntry);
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
