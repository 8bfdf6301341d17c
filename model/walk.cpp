#include "model/walk.h"

namespace model_detail {

Walk walkBuckets(vorp::Tx& tx, std::span<const std::string> names) {
  vorp::Bucket* b = tx.Bucket(bytes(names[0]));
  if (!b) return {nullptr, 0};
  for (size_t i = 1; i < names.size(); ++i) {
    b = b->Nested(bytes(names[i]));
    if (!b) return {nullptr, i};
  }
  return {b, 0};
}

}  // namespace model_detail
