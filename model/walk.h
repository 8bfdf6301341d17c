// The one walk of a Path through the engine's buckets, as editing and export make it.
#pragma once

#include <span>
#include <string>

#include "model/tree.h"
#include "vorp/vorp.h"

namespace model_detail {

// The bucket that names leads to: names[0] at the top level, each further name nested in the
// previous. When one is missing (or names a pair), bucket is nullptr and missing its index.
// names must not be empty.
struct Walk {
  vorp::Bucket* bucket = nullptr;
  size_t missing = 0;
};
Walk walkBuckets(vorp::Tx& tx, std::span<const std::string> names);

inline vorp::Bytes bytes(std::string_view s) { return vorp::Bytes::of(s); }

}  // namespace model_detail
