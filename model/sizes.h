// The sizes of a session's buckets (the engine's SizeWalk), worked out a slice at a time so
// that the screen stays alive, and kept for the state of the file they were measured in:
// the session makes a new cache once the file has changed (model/session.h).
//
// Two kinds of work: the subtree of one bucket (the detail pane), and a listing of one
// bucket's buckets, each with its subtree, and the bucket's own tree (the sizes screen). A
// listing's sizes serve later subtree questions too, so no page is read twice. At most one
// measure is part-way at a time: starting another drops the unfinished one, which starts
// over when it is asked for again (a part-way walk holds a page set of its own).
//
// Not thread-safe: used by the main loop's thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/snapshot.h"
#include "model/tree.h"
#include "vorp/vorp.h"

// What is known of one measure.
struct Measured {
  vorp::SubtreeSize size;  // so far; whole once done without an error
  bool done = false;
  vorp::Error err;  // why it ended early (a damaged file, a bucket that is gone)
};

// The buckets directly inside one bucket, in key order, with their subtrees, and the
// bucket's own tree and pairs.
struct SizeListing {
  struct Child {
    std::string name;
    Measured measured;
  };
  std::vector<Child> children;
  Measured own;        // the bucket's own tree and entries (SizeReach::ownTree)
  bool named = false;  // every child is known by name
  bool done = false;   // every size is known (or the listing ended with err)
  vorp::Error err;
  size_t measuredChildren = 0;  // children whose sizes are done
  // The bucket's whole subtree once done: own plus every child.
  vorp::SubtreeSize total() const;
};

class SizeCache {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SizeCache(std::shared_ptr<model_detail::Snapshot> snapshot);
  ~SizeCache();
  SizeCache(const SizeCache&) = delete;
  SizeCache& operator=(const SizeCache&) = delete;

  // The state of the file these sizes belong to.
  const model_detail::Snapshot* snapshot() const { return snapshot_.get(); }
  // Sizes can be measured: the session's tree reads from a live snapshot.
  bool live() const { return snapshot_ && snapshot_->live(); }
  // The bytes of the file in that state (its pages up to the mark).
  uint64_t fileBytes() const;
  // The file's free pages in that state and their bytes (the free-page list's count, read
  // without a walk); none once the snapshot has ended.
  vorp::FreeSpace freeSpace() const;

  // The subtree of the bucket at path (empty: the top level), as far as known; nothing
  // before it was first worked on.
  const Measured* subtree(const Path& path) const;
  // Works on that subtree until it is known or deadline has passed (at least one slice).
  const Measured& measureSubtree(const Path& path, Clock::time_point deadline);

  // The listing of the bucket at path, as far as known; nothing before it was asked for.
  const SizeListing* listing(const Path& path) const;
  // Works on the listing until it is done or deadline has passed.
  const SizeListing& measureListing(const Path& path, Clock::time_point deadline);

 private:
  struct Walking;
  // The engine's handle on the bucket at path in the snapshot, looked up once (from its
  // parent's when that is known, else by one walk from the top); nullptr when there is none
  // (or the snapshot has ended).
  vorp::Bucket* engineBucket(const Path& path);
  // Steps the walk of key (subtree or own tree of path) into m until deadline.
  void work(Measured& m, const Path& path, vorp::SizeReach reach, Clock::time_point deadline);

  std::shared_ptr<model_detail::Snapshot> snapshot_;
  std::map<Path, Measured> subtrees_;
  std::map<Path, SizeListing> listings_;
  std::map<Path, vorp::Bucket*> handles_;
  std::unique_ptr<Walking> walking_;  // the one measure part-way, if any
};
