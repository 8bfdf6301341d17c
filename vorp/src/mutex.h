// The engine's locks: the standard ones, declared as capabilities so that clang can check
// the GUARDED_BY and REQUIRES annotations against them. They work with std::unique_lock,
// std::shared_lock and std::lock_guard as the standard ones do.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "thread_annotations.h"
#include "vorp/fatal.h"

namespace vorp {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() {
    m_.lock();
    setOwner(std::this_thread::get_id());
  }
  void unlock() RELEASE() {
    setOwner(std::thread::id());
    m_.unlock();
  }
  bool try_lock() TRY_ACQUIRE(true) {
    if (!m_.try_lock()) return false;
    setOwner(std::this_thread::get_id());
    return true;
  }
  // Tells the analysis that the calling thread holds the lock through an object it cannot
  // follow (a transaction's std::unique_lock member). Debug builds check it and stop the
  // program when the lock is free or another thread's.
  void assertHeld() const ASSERT_CAPABILITY(this) {
#ifndef NDEBUG
    assertThat(owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(),
               "lock not held by the calling thread");
#endif
  }

 private:
  void setOwner([[maybe_unused]] std::thread::id id) {
#ifndef NDEBUG
    owner_.store(id, std::memory_order_relaxed);
#endif
  }

  std::mutex m_;
#ifndef NDEBUG
  // Only the holder stores its own id here while it holds the lock, so a thread reads its
  // own id back exactly when it holds it.
  std::atomic<std::thread::id> owner_{};
#endif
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
