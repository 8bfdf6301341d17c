// The read-only shared map of one open file: making it, growing it, the maps a running writer
// may still hold views into, and the bounds checks of every page read through it. Every map it
// makes is known to the map-fault registry (map_faults.h) until it is unmapped.
//
// Locking is its owner's (DBImpl): readers hold a share of the map's lock while they read,
// and remap, unmap and releaseRetired run only under it held exclusively or with no
// transaction open.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "page.h"
#include "vorp/errors.h"
#include "vorp/sys.h"

namespace vorp {

class Mapping {
 public:
  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    (void)unmap();  // destruction has no one to report to; the map goes either way
    releaseRetired();
  }

  // Binds the mapping to the open file fd (owned by the caller) at path; nothing is mapped.
  void bind(Sys& sys, int fd, int mmapFlags, std::string path);
  void setPageSize(int ps) { pageSize_ = ps; }
  int pageSize() const { return pageSize_; }

  // The current map (nullptr: none) and its bytes.
  const uint8_t* data() const { return data_; }
  int64_t size() const { return size_; }
  bool contains(const uint8_t* p) const { return data_ && p >= data_ && p < data_ + size_; }
  // The meta records of pages 0 and 1 in the map.
  const uint8_t* meta0() const { return meta0_; }
  const uint8_t* meta1() const { return meta1_; }

  // View of page id, covering the page and its overflow pages. Stops the program when any
  // of it lies outside the file.
  Page page(pgid id) const;
  // The same check without stopping: an empty view when the page is not wholly in the file.
  Page pageIfInFile(pgid id) const;
  // Whole pages of the map known to be backed by the file: at least every page viewed so far.
  uint64_t pagesInFile() const {
    return uint64_t(readable_.load(std::memory_order_relaxed)) / uint64_t(pageSize_);
  }

  // The size of a map for a file of size bytes: doubling up to 1 GiB, then 1 GiB steps.
  [[nodiscard]] std::pair<int64_t, Error> sizeFor(int64_t size) const;
  // Maps the file anew with at least minsz bytes. keepOld: the replaced map stays mapped
  // (a writer holds views into it) until releaseRetired. On failure the old map stays.
  Error remap(int64_t minsz, bool keepOld);
  // Unmaps the current map and forgets it whatever the outcome.
  Error unmap();
  // Unmaps the maps kept by remap.
  void releaseRetired();
  // The file was cut to length bytes: pages past it are no longer backed.
  void fileCut(int64_t length) {
    if (length < readable_.load(std::memory_order_relaxed))
      readable_.store(length, std::memory_order_relaxed);
  }

 private:
  bool inFile(uint64_t off, uint64_t n) const;
  Error mapFile(int64_t sz);
  void setMetas();

  Sys* sys_ = &Sys::real();
  int fd_ = -1;
  int mmapFlags_ = 0;  // Options::MmapFlags
  std::string path_;
  int pageSize_ = 0;
  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
  const uint8_t* meta0_ = nullptr;
  const uint8_t* meta1_ = nullptr;
  // Bytes of the map backed by the file; re-read when a page seems to lie beyond it (the
  // writer extends the file with positioned writes).
  mutable std::atomic<int64_t> readable_{0};
  std::vector<std::pair<const uint8_t*, size_t>> retired_;
};

}  // namespace vorp
