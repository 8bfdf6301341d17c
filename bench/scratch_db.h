// A benchmark's database file in a folder of its own (under $VORP_BENCH_DIR, else /tmp),
// opened without flushes, on a heap that keeps freed memory so every timed variant runs on
// the same warm heap. The folder goes when the object does.
#pragma once

#include <memory>
#include <string>

#include "vorp/vorp.h"

namespace bench {

struct ScratchDB {
  explicit ScratchDB(const std::string& prefix);
  ~ScratchDB();
  ScratchDB(const ScratchDB&) = delete;
  ScratchDB& operator=(const ScratchDB&) = delete;

  std::string dir, path;
  std::unique_ptr<vorp::DB> handle;
};

}  // namespace bench
