/*
 * Holds one transaction's opened roots and checked root paths, both emptied together.
 */
#include "opened_roots.h"

namespace vorp {

void OpenedRoots::reset(pgid root) {
  opened_ = {root};
  checked_.clear();
}

void OpenedRoots::clear() {
  opened_.clear();
  checked_.clear();
}

const BucketImpl* OpenedRoots::checked(const BucketImpl* parentPath, pgid root) const {
  auto known = checked_.find({parentPath, root});
  return known == checked_.end() ? nullptr : known->second;
}

void OpenedRoots::markChecked(const BucketImpl* parentPath, pgid root, const BucketImpl* handle) {
  // emplace leaves an existing entry alone, so the first handle recorded for a path stays.
  checked_.emplace(RootPath{parentPath, root}, handle);
}

}  // namespace vorp
