// The one walk of a Path through the engine's buckets: editing, export, the search, go-to
// and the vorp tool all resolve names to a bucket here, the top level being a bucket too
// (Tx::Root).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "vorp/vorp.h"

// Where names led: bucket, or nullptr when names[missing] is missing (or names a pair);
// reached is the deepest bucket found on the way (from itself when names[0] is missing).
struct PathWalk {
  vorp::Bucket* bucket = nullptr;
  vorp::Bucket* reached = nullptr;
  size_t missing = 0;
};
// names[0] nested in from, each further name in the previous; from itself for no names.
// way, when given, receives from and every bucket found after it, in order.
PathWalk walkBuckets(vorp::Bucket* from, std::span<const std::string> names,
                     std::vector<vorp::Bucket*>* way = nullptr);
// The same from the top level.
inline PathWalk walkBuckets(vorp::Tx& tx, std::span<const std::string> names,
                            std::vector<vorp::Bucket*>* way = nullptr) {
  return walkBuckets(tx.Root(), names, way);
}

namespace model_detail {
inline vorp::Bytes bytes(std::string_view s) { return vorp::Bytes::of(s); }
}  // namespace model_detail
