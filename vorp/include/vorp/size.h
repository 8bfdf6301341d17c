// What one bucket and everything below it take in the file, measured from page headers and
// elements: its pages by kind, their bytes, the bytes of its keys and values, its pairs and
// buckets at every depth. The walk behind it is the one of Tx::Stats; it reads each page of
// the subtree once and makes no pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "vorp/errors.h"

namespace vorp {

class Bucket;
class Tx;
class SizeWalkImpl;

struct SubtreeSize {
  // Pages of the bucket's own tree and of every paged bucket below it; a branch or leaf
  // page longer than one page counts once as its kind and its further pages as overflow.
  // An inline bucket takes none: it lives inside its parent's leaf.
  uint64_t branchPages = 0;
  uint64_t leafPages = 0;
  uint64_t overflowPages = 0;
  uint64_t bytes = 0;          // what those pages occupy: their number times the page size
  uint64_t keyBytes = 0;       // keys of its pairs and names of its buckets, at every depth
  uint64_t valueBytes = 0;     // values of its pairs, at every depth
  uint64_t pairs = 0;          // at every depth
  uint64_t buckets = 0;        // at every depth, the bucket itself not counted
  uint64_t inlineBuckets = 0;  // of those, the ones stored inside their parent's leaf
  int depth = 0;               // levels of its deepest tree (a lone root leaf: 1; inline only: 0)
  int nesting = 0;             // levels of buckets below it (none: 0; children only: 1)

  uint64_t pages() const { return branchPages + leafPages + overflowPages; }
  // To a bucket's own-tree measure (SizeReach::ownTree) or a sum of them, the subtree of one
  // of its buckets: the sum is the subtree of the bucket (its buckets already count once).
  void addChild(const SubtreeSize& c) {
    branchPages += c.branchPages;
    leafPages += c.leafPages;
    overflowPages += c.overflowPages;
    bytes += c.bytes;
    keyBytes += c.keyBytes;
    valueBytes += c.valueBytes;
    pairs += c.pairs;
    buckets += c.buckets;
    inlineBuckets += c.inlineBuckets;
    if (c.depth > depth) depth = c.depth;
    if (c.nesting + 1 > nesting) nesting = c.nesting + 1;
  }
};

// How far a measure reaches: the whole subtree, or the bucket's own tree and entries only
// (its pairs, the names of its buckets and its pages, inline buckets' bytes inside them;
// buckets counts its direct ones, nesting is 0). A bucket's subtree is its own tree plus
// the subtree of each of its buckets, so a list of a bucket's children and its own row add
// up to it without reading a page twice.
enum class SizeReach { subtree, ownTree };

// A measure that can be taken a slice at a time, so that a screen stays alive meanwhile.
// Damage that would make it go on for ever or read outside the file ends it with an error
// of kind corruption naming the page: a page reached twice (a bucket inside itself, two
// buckets sharing a tree), a tree deeper than any file holds, a page or element outside the
// file, a bucket value too short for its header.
class SizeWalk {
 public:
  // Measures b (nullptr or Tx::Root: every tree of the file) in tx, a read-only transaction that
  // must stay open during the walk. In a write transaction the walk ends at once with an error of
  // kind invalidArgument.
  SizeWalk(Tx& tx, Bucket* b, SizeReach reach = SizeReach::subtree);
  SizeWalk(SizeWalk&&) noexcept;
  SizeWalk& operator=(SizeWalk&&) noexcept;
  ~SizeWalk();

  // Reads about pages more pages (at least one); true once the walk has ended.
  bool Step(size_t pages);
  bool Done() const;
  // What was read so far: the whole subtree once done without an error.
  const SubtreeSize& Size() const;
  const Error& Err() const;

 private:
  std::unique_ptr<SizeWalkImpl> impl_;
};

}  // namespace vorp
