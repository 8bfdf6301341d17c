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
#include <utility>
#include <vector>

#include "arena.h"
#include "bucket.h"
#include "meta.h"
#include "mutex.h"
#include "node.h"
#include "opened_roots.h"
#include "page.h"
#include "tx_write.h"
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

  // --- the calls of Tx (vorp/vorp.h says what they do)
  bool Writable() const { return writable_; }
  int64_t Size() const;
  BucketImpl* Bucket(Bytes name);
  [[nodiscard]] std::pair<BucketImpl*, Error> CreateBucket(Bytes name);
  Error DeleteBucket(Bytes name);
  Error RenameBucket(Bytes from, Bytes to);
  Error ForEach(const std::function<Error(Bytes name, BucketImpl* b)>& fn);
  Error Commit();
  Error Rollback();
  std::unique_ptr<CheckQueue> Check();
  [[nodiscard]] std::pair<int64_t, Error> WriteTo(
      const std::function<Error(const uint8_t*, size_t)>& write);
  TxStats Stats() const;
  FreeSpace Free() const;
  [[nodiscard]] std::pair<int64_t, Error> CompactTo(const PositionedSink& write);

  // --- engine internals
  void init(DBImpl* d);
  void rollback();
  void close();
  // The handle; nullptr once the transaction has ended.
  DBImpl* db() const { return db_; }
  // The state this transaction began from; the writer's carries the next txid and mark
  // (raised by allocate) and, as the commit goes on, the next state's root and free list.
  const Meta& meta() const { return meta_; }
  // Writer only, at commit: the next state's root tree and free-list page, and its meta
  // record written into p (Meta::write).
  void setNextRoot(vorp::pgid root) { meta_.root.root = root; }
  void setNextFreelist(vorp::pgid id) { meta_.freelist = id; }
  void writeNextMeta(MutPage p) { meta_.write(p); }
  // The top level: the root bucket.
  BucketImpl& root() { return root_; }
  const BucketImpl& root() const { return root_; }
  // Set while View or Update runs the caller's function: Commit and Rollback then stop the
  // program.
  bool managed() const { return managed_; }
  // Keeps managed() true for a scope, also when it is left by an exception.
  class Managed {
   public:
    explicit Managed(TxImpl& tx) : tx_(tx) { tx_.managed_ = true; }
    Managed(const Managed&) = delete;
    Managed& operator=(const Managed&) = delete;
    ~Managed() { tx_.managed_ = false; }

   private:
    TxImpl& tx_;
  };

  // This transaction's view of page id: its own new pages first, then the map.
  Page page(vorp::pgid id) const;
  // The same view of a page read by its id: stops the program when the page's header names
  // another page (a damaged file).
  Page pageNamed(vorp::pgid id) const;
  // The same view without stopping: empty when the page lies beyond the end of the file.
  Page pageIfInFile(vorp::pgid id) const;
  // Writer only: a new run of count pages, held by newPages until written; a run above the
  // mark raises it. Its buffer leaves out the outside bytes of the values that filled will
  // name, written from where they lie.
  [[nodiscard]] std::pair<MutPage, Error> allocate(size_t count, size_t outside = 0);
  // Writer only: the caller has filled the run allocated as id, and its bytes are final
  // (NewPages::filled); outside lists the values its buffer leaves out.
  Error filled(vorp::pgid id, OutsideList outside = {});
  // Writer only: every new page not yet written goes to the file (NewPages::writeAll).
  Error writePages();
  // Writer only: the run of page p is free once no reader can see this state (Freelist::free).
  void freePage(Page p);
  // The new pages not yet written to the file.
  const NewPages& newPages() const { return newPages_; }
  // The handle's page size (the transaction may outlive nothing but needs it often).
  size_t pageSize() const { return pageSize_; }

  BucketImpl* newBucket();
  Node* newNode(BucketImpl* b, bool leaf);
  // Memory for the engine's copies, which lives as long as the transaction.
  Arena& arena() { return arena_; }
  Bytes copy(Bytes b) { return arena_.copy(b); }
  // Before a remap: a copy in the arena of bytes that lie in the current map, other views
  // as they are (an absent view becomes present and empty).
  Bytes detach(Bytes b);
  // Before a remap, with the number of nodes now cached in this transaction's buckets: true
  // when as many were cached when they were last detached from the map (between remaps
  // nodes are only added), so there is nothing new to detach. Remembers cached.
  bool detachedAlready(size_t cached) { return std::exchange(detachedNodes_, cached) == cached; }
  // The roots of the bucket handles opened in this transaction, against a bucket nested
  // inside itself.
  OpenedRoots& openedRoots() { return openedRoots_; }

 private:
  friend class DBImpl;  // hands over the locks it took for this transaction
  bool writable_;
  bool managed_ = false;
  DBImpl* db_ = nullptr;
  Meta meta_;  // own copy
  BucketImpl root_;
  NewPages newPages_;
  Arena arena_;
  size_t detachedNodes_ = SIZE_MAX;  // see detachedAlready; SIZE_MAX: never detached
  OpenedRoots openedRoots_;
  size_t pageSize_ = 0;
  // What the transaction holds of its handle until it ends: the writer the writer's lock,
  // a reader a share of the map's lock (the map stays while it reads).
  std::unique_lock<Mutex> writerLock_;
  std::shared_lock<SharedMutex> mapLock_;
  std::deque<BucketImpl> buckets_;
  std::deque<Node> nodes_;
};

}  // namespace vorp
