/*
 * Tunes the heap, makes a fresh folder and opens the database in it, aborting the process if
 * either of the last two fails.
 */
#include "bench/scratch_db.h"

#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

namespace bench {

ScratchDB::ScratchDB(const std::string& prefix) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  const char* d = std::getenv("VORP_BENCH_DIR");
  std::string tmpl = std::string(d ? d : "/tmp") + "/" + prefix + "_XXXXXX";
  // mkdtemp replaces the X's in place, so tmpl then holds the real folder name.
  if (!mkdtemp(tmpl.data())) std::abort();
  dir = tmpl;
  path = dir + "/bench.vorp";
  auto [h, err] = vorp::DB::Open(path, 0600);
  if (err) {
    std::fprintf(stderr, "opening %s failed: %s\n", path.c_str(), err.message().c_str());
    std::abort();
  }
  handle = std::move(h);
  handle->NoSync = true;
}

ScratchDB::~ScratchDB() {
  // Releases the database before its files are removed.
  handle.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace bench
