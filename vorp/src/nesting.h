// What every walk of nested buckets needs to end on a damaged file: the bucket roots open
// on its path and those it has walked already, and the test of a bucket value before it is
// opened. A walk keeps its own stack of levels, so nesting never costs C++ stack.
#pragma once

#include <string>
#include <unordered_set>

#include "vorp/bytes.h"
#include "vorp/errors.h"
#include "meta.h"

namespace vorp {

class TxImpl;

class NestedRoots {
 public:
  // A bucket root entered: an error (and nothing recorded) when it is on the path already
  // ("nested inside itself"), was walked before ("multiple references"), or lies beyond
  // the end of the file. Inline buckets (root 0) have no pages to repeat.
  Error enter(const TxImpl& tx, pgid root);
  // The bucket of that root has no more entries.
  void leave(pgid root);

 private:
  std::unordered_set<pgid> path_;
  std::unordered_set<pgid> seen_;
};

// The message naming a bucket value too short for what it must hold (on page leaf), or
// empty when the value can be opened as a bucket.
std::string bucketValueProblem(Bytes value, pgid leaf);

}  // namespace vorp
