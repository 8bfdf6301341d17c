// What a bucket of a session's tree knows of its entries in the file (model/tree.h): the
// bucket's cache of what it has read, filled in on first need even through a const
// lookup, which is why it keeps the bucket it fills (owner) rather than casting const away.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "model/leaf_index.h"
#include "model/snapshot.h"
#include "model/tree.h"

namespace model_detail {

struct FileContents {
  FileContents(Bucket* o, const Snapshot* s, vorp::Bucket* e = nullptr)
      : owner(o), snapshot(s), engine(e) {}

  Bucket* owner;                   // the bucket these are the entries of
  const Snapshot* snapshot;        // the tree's transaction; engine and index die with it
  size_t* generation = nullptr;    // the tree's count of buckets read (on its hidden root)
  vorp::Bucket* engine = nullptr;  // this bucket in that transaction, once looked up
  bool started = false;            // reading has begun (index made)
  bool read = false;               // the entries have been read
  std::unique_ptr<LeafIndex> index;
  IndexHint hint;  // what the previous tree's bucket of this name knew, until index is made
  // The pairs handed out so far, by index (a Pair* stays valid as long as the tree).
  std::unordered_map<size_t, std::unique_ptr<Pair>> made;
};

}  // namespace model_detail
