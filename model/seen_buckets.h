// The guard every walk of nested buckets keeps against a damaged file whose bucket entries
// share pages (a shared subtree): walking each copy would read the same pages again, twice
// as often a level further down. A bucket's contents are known by where its first entry's
// key lies: no two buckets of a sound file share a leaf, so a walk that meets the same spot
// twice stops. (A bucket nested inside its own ancestors the engine stops on itself.)
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "vorp/vorp.h"

namespace model_detail {

// Where b's first entry lies in the transaction's memory; nullptr for an empty bucket.
const void* contentsOf(const vorp::Bucket& b);

class SeenBuckets {
 public:
  // True the first time the contents at `contents` are met (always for nullptr).
  bool firstVisit(const void* contents) { return !contents || seen_.insert(contents).second; }
  bool firstVisit(const vorp::Bucket& b) { return firstVisit(contentsOf(b)); }

 private:
  std::unordered_set<const void*> seen_;
};

// The message of a walk that met a bucket's contents a second time under name.
std::string readTwice(std::string_view name);

}  // namespace model_detail
