// The pairs of one engine bucket, found by leaf instead of by pair: one small record per leaf
// of the bucket's tree (the leaf's view and the number of pairs before it), read leaf by
// leaf so that a bucket of millions of pairs can be read a slice at a time. The pairs stay
// in the file's map; the index and every view it hands out are valid only while its
// snapshot is live (asserted in debug builds).
//
// Pair i is the i-th pair in key order, sub-buckets left out; the sub-buckets' names are
// handed to the reader as they are found.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "model/snapshot.h"
#include "vorp/vorp.h"

namespace model_detail {

class LeafIndex {
 public:
  // bucket belongs to snapshot's transaction.
  LeafIndex(const Snapshot& snapshot, const vorp::Bucket* bucket);
  LeafIndex(const LeafIndex&) = delete;
  LeafIndex& operator=(const LeafIndex&) = delete;

  // Reads up to `leaves` more leaves, calling onBucket with each sub-bucket's name in key
  // order; true once the whole bucket has been read.
  bool read(size_t leaves, const std::function<void(std::string_view name)>& onBucket);
  bool done() const { return !cursor_; }

  // Pairs read so far (all of them once done).
  size_t pairCount() const { return pairs_; }
  std::string_view key(size_t i) const;
  std::string_view value(size_t i) const;
  // The first pair whose key is not less than k (pairCount() when none); bytewise order.
  size_t lowerBound(std::string_view k) const;
  // Leaves held.
  size_t leafCount() const { return size_; }

 private:
  // 24 bytes a leaf of the bucket: an index of millions of leaves stays small.
  struct Record {
    vorp::Leaf leaf;
    uint64_t pairsBefore : 63;  // pairs in the leaves before this one
    uint64_t hasBuckets : 1;    // some entry of the leaf is a sub-bucket
  };
  static_assert(sizeof(void*) != 8 || sizeof(Record) == 24);
  // Records in chunks of at most kChunk, so that a growing index never holds twice its
  // size, and a bucket of one leaf holds one record.
  static constexpr size_t kChunk = 4096;

  const Record& record(size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  void append(const Record& r);
  // The leaf holding pair i and the entry index of that pair in it.
  std::pair<const Record*, size_t> locate(size_t i) const;

  void checkLive() const {
    assert(snapshot_->live() && "a leaf index read after its snapshot ended");
  }

  [[maybe_unused]] const Snapshot* snapshot_;  // read by checkLive in debug builds only
  std::vector<std::vector<Record>> chunks_;
  size_t size_ = 0;
  std::unique_ptr<vorp::LeafCursor> cursor_;  // released once the last leaf is read
  bool started_ = false;
  size_t pairs_ = 0;
};

}  // namespace model_detail
