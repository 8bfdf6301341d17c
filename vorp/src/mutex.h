// The engine's locks: the standard ones, declared as capabilities so that clang can check
// the GUARDED_BY and REQUIRES annotations against them. They work with std::unique_lock,
// std::shared_lock and std::lock_guard as the standard ones do.
#pragma once

#include <mutex>
#include <shared_mutex>

#include "thread_annotations.h"

namespace vorp {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { m_.lock(); }
  void unlock() RELEASE() { m_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return m_.try_lock(); }
  // Tells the analysis that the caller holds the lock through an object it cannot follow
  // (a transaction's std::unique_lock member).
  void assertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  std::mutex m_;
};

// Holds m for a scope, as std::lock_guard, in a form the analysis follows.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& m) ACQUIRE(m) : m_(m) { m_.lock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() RELEASE() { m_.unlock(); }

 private:
  Mutex& m_;
};

class CAPABILITY("shared mutex") SharedMutex {
 public:
  void lock() ACQUIRE() { m_.lock(); }
  void unlock() RELEASE() { m_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return m_.try_lock(); }
  void lock_shared() ACQUIRE_SHARED() { m_.lock_shared(); }
  void unlock_shared() RELEASE_SHARED() { m_.unlock_shared(); }

 private:
  std::shared_mutex m_;
};

}  // namespace vorp
