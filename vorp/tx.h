// A transaction: one committed state of the file (read-only), or the one writer building
// the next state in memory. The Tx object owns every Bucket handle, node and engine copy made
// for it; they stay allocated until the Tx object is destroyed. Destroying an open
// transaction rolls it back.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "vorp/arena.h"
#include "vorp/bucket.h"
#include "vorp/bytes.h"
#include "vorp/cursor.h"
#include "vorp/errors.h"
#include "vorp/meta.h"
#include "vorp/node.h"
#include "vorp/page.h"

namespace vorp {

class DB;
class CheckQueue;

class Tx {
 public:
  explicit Tx(DB* d, bool writable);
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  ~Tx();

  bool Writable() const { return writable; }
  int64_t Size() const;
  // Top-level bucket or nullptr.
  vorp::Bucket* Bucket(Bytes name);
  std::pair<vorp::Bucket*, Error> CreateBucket(Bytes name);
  Error DeleteBucket(Bytes name);
  Error ForEach(const std::function<Error(Bytes name, vorp::Bucket* b)>& fn);
  // A cursor over the top-level buckets (entries with absent values).
  vorp::Cursor Cursor() const { return root.Cursor(); }
  Error Commit();    // tx_commit.cpp
  Error Rollback();
  std::unique_ptr<CheckQueue> Check();  // tx_check.cpp
  // Writes a complete copy of the database as this transaction sees it (tx_check.cpp). A
  // write transaction's changes reach the file only at commit: its copy holds the last
  // committed state.
  std::pair<int64_t, Error> WriteTo(const std::function<Error(const uint8_t*, size_t)>& write);
  int WriteFlag = 0;

  // --- engine internals
  void init(DB* d);
  void rollback();
  void close();
  // This transaction's view of page id: its own new pages first, then the map.
  Page page(vorp::pgid id) const;
  // Writer only: a new run of count pages, recorded in pages.
  std::pair<MutPage, Error> allocate(size_t count);
  // The handle's page size (the transaction may outlive nothing but needs it often).
  size_t pageSize() const { return pageSize_; }

  vorp::Bucket* newBucket();
  Node* newNode(vorp::Bucket* b, bool leaf);
  Bytes copy(Bytes b) { return arena.copy(b); }
  // Before a remap: a copy in the arena of bytes that lie in the current map, other views
  // as they are (an absent view becomes present and empty). node_spill.cpp.
  Bytes detach(Bytes b);
  // Nodes cached in this transaction's buckets when its nodes were last detached from the
  // map (SIZE_MAX: never). bucket_write.cpp.
  size_t detachedNodes = SIZE_MAX;

  // tx_commit.cpp
  Error write();
  Error writeMeta();
  // tx_check.cpp
  void check(CheckQueue& q);

  bool writable;
  bool managed = false;
  DB* db;                 // nullptr once the transaction has ended
  Meta meta;              // own copy; the writer's carries the next txid
  vorp::Bucket root;
  std::unordered_map<vorp::pgid, PageBuffer> pages;  // writer: new pages not yet written
  Arena arena;

 private:
  size_t pageSize_ = 0;
  std::deque<vorp::Bucket> buckets_;
  std::deque<Node> nodes_;
};

}  // namespace vorp
