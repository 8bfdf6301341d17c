// One transaction's defence against a bucket nested inside itself, for the handles it opens:
// the root of every bucket handle opened, and the paths of roots (the path to a handle's
// parent, then the handle's root) already found free of such a nesting, each with the first
// handle opened at it. A chain of nested buckets that comes back on itself always reaches a
// root opened before, so only those roots send the opener up its outer buckets, and then once
// per path of roots.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "page.h"

namespace vorp {

class BucketImpl;

class OpenedRoots {
 public:
  // A transaction's start: the root bucket's root open, no path checked.
  void reset(pgid root);
  // Its end: nothing open.
  void clear();

  // The first handle opened with the roots of parentPath and then root (nullptr: none).
  // parentPath is the handle that names the path of roots down to the parent.
  const BucketImpl* checked(const BucketImpl* parentPath, pgid root) const;
  // Records root as opened: false when it was opened before (inline roots, 0, count too).
  bool open(pgid root) { return opened_.insert(root).second; }
  // Records the path of roots of parentPath then root as free of nesting, handle first at it.
  void markChecked(const BucketImpl* parentPath, pgid root, const BucketImpl* handle);

 private:
  using RootPath = std::pair<const BucketImpl*, pgid>;
  struct RootPathHash {
    size_t operator()(const RootPath& p) const {
      return std::hash<const void*>{}(p.first) ^
             (std::hash<pgid>{}(p.second) * 0x9E3779B97F4A7C15ULL);
    }
  };
  std::unordered_set<pgid> opened_;
  std::unordered_map<RootPath, const BucketImpl*, RootPathHash> checked_;
};

}  // namespace vorp
