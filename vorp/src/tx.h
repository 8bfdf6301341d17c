// The engine's side of Tx, a transaction: one committed state of the file (read-only), or the
// one writer building the next state in memory. The transaction owns every bucket handle, node
// and engine copy made for it; they stay allocated until the object is destroyed. Destroying
// an open transaction rolls it back.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "arena.h"
#include "bucket.h"
#include "meta.h"
#include "mutex.h"
#include "node.h"
#include "page.h"
#include "vorp/bytes.h"
#include "vorp/errors.h"
#include "vorp/stats.h"
#include "vorp/tx.h"

namespace vorp {

class DBImpl;
class CheckQueue;

class TxImpl : public Tx {
 public:
  // Closed until init binds it to a handle.
  explicit TxImpl(bool writable);
  TxImpl(const TxImpl&) = delete;
  TxImpl& operator=(const TxImpl&) = delete;
  ~TxImpl() override;

  // --- the calls of Tx (vorp/tx.h, vorp/vorp.h say what they do)
  bool Writable() const { return writable; }
  int64_t Size() const;
  BucketImpl* Bucket(Bytes name);
  std::pair<BucketImpl*, Error> CreateBucket(Bytes name);
  Error DeleteBucket(Bytes name);
  Error RenameBucket(Bytes from, Bytes to);
  Error ForEach(const std::function<Error(Bytes name, BucketImpl* b)>& fn);
  Error Commit();    // tx_commit.cpp
  Error Rollback();
  std::unique_ptr<CheckQueue> Check();  // tx_check.cpp
  std::pair<int64_t, Error> WriteTo(
      const std::function<Error(const uint8_t*, size_t)>& write);    // tx_check.cpp
  TxStats Stats() const;                                             // tx_stats.cpp
  std::pair<int64_t, Error> CompactTo(const PositionedSink& write);  // tx_compact.cpp

  // --- engine internals
  void init(DBImpl* d);
  void rollback();
  void close();
  // This transaction's view of page id: its own new pages first, then the map.
  Page page(vorp::pgid id) const;
  // The same view of a page read by its id: stops the program when the page's header names
  // another page (a damaged file).
  Page pageNamed(vorp::pgid id) const;
  // The same view without stopping: empty when the page lies beyond the end of the file.
  Page pageIfInFile(vorp::pgid id) const;
  // Writer only: a new run of count pages, recorded in pages.
  std::pair<MutPage, Error> allocate(size_t count);
  // Writer only: the caller has filled the run allocated as id, and its bytes are final.
  // Once enough filled pages are waiting they are written to the file (tx_write.cpp), long
  // before the commit's flush, and their buffers are reused.
  Error filled(vorp::pgid id);
  // The handle's page size (the transaction may outlive nothing but needs it often).
  size_t pageSize() const { return pageSize_; }

  BucketImpl* newBucket();
  Node* newNode(BucketImpl* b, bool leaf);
  Bytes copy(Bytes b) { return arena.copy(b); }
  // Before a remap: a copy in the arena of bytes that lie in the current map, other views
  // as they are (an absent view becomes present and empty). node_spill.cpp.
  Bytes detach(Bytes b);
  // Nodes cached in this transaction's buckets when its nodes were last detached from the
  // map (SIZE_MAX: never). bucket_write.cpp.
  size_t detachedNodes = SIZE_MAX;
  // bucket.cpp: the roots of every bucket handle opened in this transaction, and the paths
  // of roots (the path to a handle's parent, then the handle's root) already found free of
  // a bucket nested inside itself, each with the first handle opened at it.
  using RootPath = std::pair<const BucketImpl*, vorp::pgid>;
  struct RootPathHash {
    size_t operator()(const RootPath& p) const {
      return std::hash<const void*>{}(p.first) ^
             (std::hash<vorp::pgid>{}(p.second) * 0x9E3779B97F4A7C15ULL);
    }
  };
  std::unordered_set<vorp::pgid> openedRoots;
  std::unordered_map<RootPath, const BucketImpl*, RootPathHash> checkedPaths;

  // tx_write.cpp: writes the listed runs of pages and gives their buffers back.
  Error writePages(std::vector<vorp::pgid> ids);
  // tx_check.cpp
  void check(CheckQueue& q);

  bool writable;
  bool managed = false;
  DBImpl* db;                 // nullptr once the transaction has ended
  Meta meta;              // own copy; the writer's carries the next txid
  BucketImpl root;
  std::unordered_map<vorp::pgid, PageBuffer> pages;  // writer: new pages not yet written
  std::vector<vorp::pgid> filledPages;  // writer: pages of `pages` filled, not yet written
  size_t filledBytes = 0;               // their size
  Arena arena;

 private:
  friend class DBImpl;  // hands over the locks it took for this transaction
  size_t pageSize_ = 0;
  // What the transaction holds of its handle until it ends: the writer the writer's lock,
  // a reader a share of the map's lock (the map stays while it reads).
  std::unique_lock<Mutex> writerLock_;
  std::shared_lock<SharedMutex> mapLock_;
  std::deque<BucketImpl> buckets_;
  std::deque<Node> nodes_;
};

}  // namespace vorp
