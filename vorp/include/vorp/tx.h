// A transaction: one committed state of the file (read-only), or the one writer building
// the next state in memory. The Tx object owns every Bucket handle it gives out; they stay
// valid until the Tx object is destroyed. Destroying an open transaction rolls it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "vorp/bytes.h"
#include "vorp/cursor.h"
#include "vorp/errors.h"
#include "vorp/size.h"
#include "vorp/stats.h"

namespace vorp {

class Bucket;
class CheckQueue;
class TxImpl;

class Tx {
 public:
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  virtual ~Tx();

  bool Writable() const;
  int64_t Size() const;
  // The committed state this transaction reads (a write transaction: the one it makes).
  // Each commit adds one.
  uint64_t ID() const;
  // The top level as a bucket, owned by the transaction like every other handle: Nested,
  // CreateBucket, DeleteBucket, RenameBucket, Get, ForEach and Cursor work on it as the calls
  // of Tx do (Bucket(name) is Root()->Nested(name)). The top level holds buckets only: Put
  // and Delete of a pair return ErrIncompatibleValue (after ErrTxClosed, ErrTxNotWritable).
  vorp::Bucket* Root();
  // Top-level bucket or nullptr.
  vorp::Bucket* Bucket(Bytes name);
  [[nodiscard]] std::pair<vorp::Bucket*, Error> CreateBucket(Bytes name);
  Error DeleteBucket(Bytes name);
  Error RenameBucket(Bytes from, Bytes to);
  Error ForEach(const std::function<Error(Bytes name, vorp::Bucket* b)>& fn);
  // A cursor over the top-level buckets (entries with absent values).
  vorp::Cursor Cursor() const;
  Error Commit();
  Error Rollback();
  std::unique_ptr<CheckQueue> Check();
  // How the pages of the state this transaction began from are used.
  TxStats Stats() const;
  // The free pages of that state, read from the free-page list's header alone: no walk,
  // whatever the file's size. A list that lies or runs outside the file counts none.
  FreeSpace Free() const;
  // What bucket b (Root(): every tree) and everything below it take, in one walk; the
  // slice-at-a-time form and the errors are SizeWalk's (vorp/size.h).
  std::pair<SubtreeSize, Error> Measure(vorp::Bucket* b);
  // Writes a complete copy of the database as this transaction sees it. A write
  // transaction's changes reach the file only at commit: its copy holds the last committed
  // state.
  [[nodiscard]] std::pair<int64_t, Error> WriteTo(
      const std::function<Error(const uint8_t*, size_t)>& write);
  // Receives len bytes to be stored at offset off of a new file.
  using PositionedSink = std::function<Error(const uint8_t* data, size_t len, int64_t off)>;
  // Writes a compacted copy of a read-only transaction's state: the same tree with every
  // bucket's pages filled as fully as the split rule allows, no free pages. Pages arrive
  // in increasing offsets from page 2 on; the two meta pages come last, at offset 0.
  // Returns the length of the file.
  [[nodiscard]] std::pair<int64_t, Error> CompactTo(const PositionedSink& write);

 private:
  friend class TxImpl;  // the only kind of Tx there is
  Tx() = default;
};

}  // namespace vorp
