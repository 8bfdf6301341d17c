// The pairs of one engine bucket, found by leaf instead of by pair, with an index that grows
// with the bucket's branch pages, not with its leaves: per branch page the pairs below it,
// and above the lowest branch level the same per child. The leaves are read when a pair in
// them is asked for (a few lowest branches' leaves are kept at a time). The bucket is read
// a slice of leaves at a time, so that a bucket of millions of pairs is read while keys work.
//
// After a commit, the pages it did not change keep their ids and their bytes (vorp::PageReader):
// an index made with the previous snapshot's index as its hint shares every branch it finds
// under the same id and reads only the pages on the changed paths. A branch with sub-buckets
// below it is read again, as their names are handed to the reader.
//
// Pair i is the i-th pair in key order, sub-buckets left out. The pairs stay in the file's
// map; the views the index hands out are valid only while its snapshot is live (a read after it
// ended stops the program). A damaged tree is read as far as it is sound: a child of a branch that is
// of the other kind than its first sibling is left out, and a tree that reaches more pages
// than the file has (shared pages) stops the program, as the engine's cursor does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/snapshot.h"
#include "vorp/fatal.h"
#include "vorp/vorp.h"

namespace model_detail {

// What is known of one branch page. Never changed once made: the indexes of later snapshots
// share it while its page keeps its id.
struct BranchCounts {
  uint64_t id = 0;       // the page
  int depth = 0;         // levels above it in its bucket's tree, to read it again
  bool lowest = false;   // its children are leaves
  uint64_t pairs = 0;    // below it, sub-buckets left out
  uint64_t buckets = 0;  // sub-bucket entries below it
  // Above the lowest level: the children that are branches, and the pairs before each.
  std::vector<std::shared_ptr<const BranchCounts>> children;
  std::vector<uint64_t> pairsBefore;
};

// What an index of one snapshot hands the index of a later one.
struct IndexHint {
  std::shared_ptr<const BranchCounts> root;
  uint64_t tx = 0;  // the snapshot's transaction (vorp::Tx::ID)
};

class LeafIndex {
 public:
  // bucket belongs to snapshot's transaction; hint is what an earlier snapshot's index of
  // the same bucket (by name) knew, used only when at most one commit lies between them.
  LeafIndex(const Snapshot& snapshot, const vorp::Bucket* bucket, IndexHint hint = {});
  LeafIndex(const LeafIndex&) = delete;
  LeafIndex& operator=(const LeafIndex&) = delete;
  ~LeafIndex();

  // Reads up to about `leaves` more leaves (whole lowest branches), calling onBucket with
  // each sub-bucket's name in key order; true once the whole bucket has been read.
  bool read(size_t leaves, const std::function<void(std::string_view name)>& onBucket);
  bool done() const { return done_; }
  // What a later snapshot's index may reuse; empty until done.
  IndexHint hint() const;

  // Pairs read so far (all of them once done). The lookups need the whole bucket read.
  size_t pairCount() const { return pairs_; }
  std::string_view key(size_t i) const;
  std::string_view value(size_t i) const;
  // The first pair whose key is not less than k (pairCount() when none); bytewise order.
  size_t lowerBound(std::string_view k) const;
  // Pages read so far to count the pairs (what the hint spared is not read).
  uint64_t pagesRead() const { return pagesMet_; }

 private:
  // A leaf with pairs under a lowest branch, as read on demand.
  struct LeafRecord {
    vorp::Leaf leaf;
    uint64_t pairsBefore;  // in the leaves of the branch before this one
    bool hasBuckets;       // some entry of the leaf is a sub-bucket
  };
  struct Leaves {
    const BranchCounts* branch = nullptr;
    std::vector<LeafRecord> records;
  };
  // The hint's branches one level below a page being read that may be its children again:
  // the children of the branches the page may be the new copy of, by id.
  struct Known {
    std::shared_ptr<const BranchCounts> counts;
    bool matched = false;  // some child of the page has its id
  };
  // A branch being read: its page, what is counted so far, the next child, and what the
  // hint knew below it.
  struct Frame {
    vorp::TreePage page;
    std::shared_ptr<BranchCounts> counts;
    size_t next = 0;
    std::unordered_map<uint64_t, Known> known;
    // The known branches no child has the id of: what a new child may be the copy of.
    std::vector<const BranchCounts*> unmatched;
  };

  // Pairs and sub-bucket entries of one leaf; onBucket gets the names when given.
  static std::pair<uint64_t, uint64_t> countLeaf(
      const vorp::Leaf& leaf, const std::function<void(std::string_view)>* onBucket);
  // Starts a frame for the branch page p, which may be a new copy of one of olds (branches
  // of the hint at its level). A commit changes the pages on the paths to what it changed
  // and, where it splits or merges, their siblings: a child that kept its id was a child of
  // the page's old copies, so only their children are looked up.
  void push(const vorp::TreePage& p, std::vector<const BranchCounts*> olds);
  // Counts one more page met; stops the program past the file's pages.
  void met();
  // The leaves with pairs of lowest branch b, read (or kept from a recent read).
  const Leaves& leavesOf(const BranchCounts& b) const;
  // The lowest branch holding pair i, and the pairs before it.
  std::pair<const BranchCounts*, uint64_t> branchOf(size_t i) const;
  // The leaf holding pair i and the entry index of that pair in it.
  std::pair<const vorp::Leaf*, size_t> locate(size_t i) const;

  void checkLive() const {
    vorp::assertThat(snapshot_->live(), "a leaf index read after its snapshot ended");
  }

  const Snapshot* snapshot_;  // read by checkLive
  vorp::PageReader reader_;
  uint64_t tx_;
  std::optional<vorp::Leaf> rootLeaf_;        // a tree of one leaf with pairs
  bool rootLeafBuckets_ = false;              // ... some of whose entries are sub-buckets
  std::shared_ptr<const BranchCounts> root_;  // otherwise, once done
  // While reading: the hint, if its pages may be taken as they are, and the branches on the
  // way down.
  std::shared_ptr<const BranchCounts> hint_;
  std::vector<Frame> stack_;
  bool started_ = false, done_ = false;
  size_t pairs_ = 0;
  uint64_t pagesMet_ = 0;
  // The leaves of the lowest branches read last, the latest first.
  static constexpr size_t kLeavesKept = 4;
  mutable std::vector<Leaves> kept_;
};

}  // namespace model_detail
