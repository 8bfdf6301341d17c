// How far a long operation (an export, a rename) has come, told to the screen while it runs
// so that it can show progress; the operation runs on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

// Entries done, and the bytes of their keys and values.
struct Progress {
  uint64_t entries = 0;
  uint64_t bytes = 0;
};

using ProgressFn = std::function<void(const Progress&)>;

// Counts an operation's entries and tells fn every few thousand of them, or sooner among big
// values (every 16 MiB), so that the screen can keep its redraw pace whatever the sizes.
class ProgressCounter {
 public:
  explicit ProgressCounter(ProgressFn fn) : fn_(std::move(fn)) {}

  void add(uint64_t bytes) {
    ++done_.entries;
    done_.bytes += bytes;
    if (fn_ && (done_.entries - told_.entries >= kEntries || done_.bytes - told_.bytes >= kBytes)) {
      told_ = done_;
      fn_(done_);
    }
  }
  const Progress& done() const { return done_; }

 private:
  static constexpr uint64_t kEntries = 4096;
  static constexpr uint64_t kBytes = uint64_t(16) << 20;
  ProgressFn fn_;
  Progress done_, told_;
};
