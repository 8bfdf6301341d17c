// The handle on one open database file. vorp/vorp.h states what each call does (OPENING AND
// CLOSING, TRANSACTIONS); this header only declares them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "vorp/errors.h"

namespace vorp {

class Tx;
class Sys;
class DBImpl;

inline constexpr int DefaultAllocSize = 16777216;

struct Options {
  std::chrono::nanoseconds Timeout{0};  // <= 0: wait for the lock without limit
  bool NoGrowSync = false;
  bool ReadOnly = false;
  int MmapFlags = 0;  // added to the flags of every map of the file
  int InitialMmapSize = 0;
  Sys* Platform = nullptr;  // nullptr: the real operating system (tests substitute their own)
  // While the lock is held elsewhere: called on Open's thread after each attempt that found
  // it so, before the next; returning false gives up at once with ErrTimeout. Empty: wait.
  std::function<bool()> KeepWaiting;
};
extern const Options DefaultOptions;

class DB {
 public:
  [[nodiscard]] static std::pair<std::unique_ptr<DB>, Error> Open(const std::string& path,
                                                                  mode_t mode,
                                                                  const Options* options = nullptr);
  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;
  virtual ~DB();
  Error Close();

  [[nodiscard]] std::pair<std::unique_ptr<Tx>, Error> Begin(bool writable);
  Error View(const std::function<Error(Tx&)>& fn);
  Error Update(const std::function<Error(Tx&)>& fn);

  std::string String() const;
  const std::string& Path() const;

  bool StrictMode = false;
  bool NoSync = false;
  bool NoGrowSync = false;
  int AllocSize = DefaultAllocSize;

 private:
  friend class DBImpl;  // the only kind of DB there is
  DB() = default;
};

}  // namespace vorp
