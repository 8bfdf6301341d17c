// A transaction: one committed state of the file (read-only), or the one writer building
// the next state in memory. vorp/vorp.h states what each call does (TRANSACTIONS, BUCKETS
// AND CURSORS, OWNERSHIP AND LIFETIMES); this header only declares them.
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
  uint64_t ID() const;
  vorp::Bucket* Root();
  vorp::Bucket* Bucket(Bytes name);
  [[nodiscard]] std::pair<vorp::Bucket*, Error> CreateBucket(Bytes name);
  Error DeleteBucket(Bytes name);
  Error RenameBucket(Bytes from, Bytes to);
  Error ForEach(const std::function<Error(Bytes name, vorp::Bucket* b)>& fn);
  vorp::Cursor Cursor() const;
  Error Commit();
  Error Rollback();
  std::unique_ptr<CheckQueue> Check();
  TxStats Stats() const;
  FreeSpace Free() const;
  std::pair<SubtreeSize, Error> Measure(vorp::Bucket* b);
  [[nodiscard]] std::pair<int64_t, Error> WriteTo(
      const std::function<Error(const uint8_t*, size_t)>& write);
  // Receives len bytes to be stored at offset off of a new file.
  using PositionedSink = std::function<Error(const uint8_t* data, size_t len, int64_t off)>;
  [[nodiscard]] std::pair<int64_t, Error> CompactTo(const PositionedSink& write);

 private:
  friend class TxImpl;  // the only kind of Tx there is
  Tx() = default;
};

}  // namespace vorp
