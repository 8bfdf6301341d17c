// Public surface of the engine as the rest of the program uses it. The engine's real
// headers (db.h, tx.h, bucket.h, cursor.h, check.h) declare exactly these public members,
// plus private ones; vorp/vorp.h includes them all. This draft file is removed once they exist.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "vorp/bytes.h"
#include "vorp/errors.h"
#include "vorp/sys.h"

namespace vorp {

using pgid = uint64_t;
using txid = uint64_t;

inline constexpr size_t MaxKeySize = 32768;
inline constexpr size_t MaxValueSize = 2147483646;

struct Options {
  std::chrono::nanoseconds Timeout{0};  // <= 0: wait for the lock without limit
  bool NoGrowSync = false;
  bool ReadOnly = false;
  int MmapFlags = 0;
  int InitialMmapSize = 0;
  Sys* Platform = nullptr;  // nullptr: the real operating system (tests substitute their own)
};
extern const Options DefaultOptions;

class Tx;
class Bucket;
class Cursor;

class DB {
 public:
  // On failure no handle is returned.
  static std::pair<std::unique_ptr<DB>, Error> Open(const std::string& path, mode_t mode,
                                                    const Options* options = nullptr);
  ~DB();  // closes if still open
  Error Close();

  // The caller owns the returned transaction; it must be committed or rolled back
  // (destroying an open one rolls it back).
  std::pair<std::unique_ptr<Tx>, Error> Begin(bool writable);
  Error View(const std::function<Error(Tx&)>& fn);
  Error Update(const std::function<Error(Tx&)>& fn);

  std::string String() const;    // DB<"path">
  std::string GoString() const;  // vorp.DB{path:"path"}

  bool StrictMode = false;
  bool NoSync = false;
  bool NoGrowSync = false;
  int MmapFlags = 0;
  int AllocSize = 16777216;
};

// Findings of Tx::Check arrive through this unbuffered queue; the checker closes it.
class CheckQueue {
 public:
  // Blocks for the next finding; nullopt once the checker has closed the queue.
  std::optional<Error> next();
};

class Tx {
 public:
  bool Writable() const;
  int64_t Size() const;
  // Top-level bucket or nullptr. Bucket handles are owned by the transaction and stay
  // allocated until the Tx object is destroyed.
  vorp::Bucket* Bucket(Bytes name);
  std::pair<vorp::Bucket*, Error> CreateBucket(Bytes name);
  Error DeleteBucket(Bytes name);
  Error ForEach(const std::function<Error(Bytes name, vorp::Bucket* b)>& fn);
  Error Commit();
  Error Rollback();
  std::unique_ptr<CheckQueue> Check();
  // Writes a complete copy of the database as this transaction sees it.
  std::pair<int64_t, Error> WriteTo(const std::function<Error(const uint8_t*, size_t)>& write);
  int WriteFlag = 0;
};

class Bucket {
 public:
  vorp::Bucket* Bucket(Bytes name);             // nullptr: missing or a pair
  Bytes Get(Bytes key) const;                    // absent: missing or a sub-bucket
  Error ForEach(const std::function<Error(Bytes key, Bytes value)>& fn) const;  // value absent: sub-bucket
  std::pair<vorp::Bucket*, Error> CreateBucket(Bytes key);
  Error DeleteBucket(Bytes key);
  Error Put(Bytes key, Bytes value);  // value bytes must stay unchanged until the tx ends
  Error Delete(Bytes key);
  vorp::Cursor Cursor();
  bool Writable() const;
  double FillPercent = 0.5;
};

class Cursor {
 public:
  std::pair<Bytes, Bytes> First();  // key absent: no entry; value absent: sub-bucket
  std::pair<Bytes, Bytes> Next();
};

}  // namespace vorp
