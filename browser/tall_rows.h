// The buckets whose names hold a line break (their rows take several lines), among those
// a tree has read so far, in tree order. Kept for one tree at one generation and found
// again, here only, once the tree is another one or has read or renamed buckets since.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "model/tree.h"

class TallRows {
 public:
  const std::vector<Path>& of(const std::shared_ptr<Tree>& tree) const {
    if (tree_.lock() != tree || generation_ != tree->generation()) {
      paths_ = tree->tallBuckets();
      tree_ = tree;
      generation_ = tree->generation();
    }
    return paths_;
  }

 private:
  // A cache: what it holds follows from the tree alone.
  mutable std::weak_ptr<const Tree> tree_;
  mutable size_t generation_ = 0;
  mutable std::vector<Path> paths_;
};
