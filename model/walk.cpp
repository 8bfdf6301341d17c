#include "model/walk.h"

namespace vorp_model_detail {

vorp::Error view(const std::function<vorp::Error(vorp::Tx&)>& fn) {
  if (!db) return vorp::ErrDatabaseNotOpen;
  return db->View(fn);
}

vorp::Error update(const std::function<vorp::Error(vorp::Tx&)>& fn) {
  if (!db) return vorp::ErrDatabaseNotOpen;
  return db->Update(fn);
}

Walk walkBuckets(vorp::Tx& tx, std::span<const std::string> names) {
  vorp::Bucket* b = tx.Bucket(bytes(names[0]));
  if (!b) return {nullptr, 0};
  for (size_t i = 1; i < names.size(); ++i) {
    b = b->Nested(bytes(names[i]));
    if (!b) return {nullptr, i};
  }
  return {b, 0};
}

}  // namespace vorp_model_detail
