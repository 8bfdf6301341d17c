/*
 * Owns the current map of a file and checks page reads against the bytes the file really backs.
 * The handle must be bound and the page size set before remap, which sizes and makes the map,
 * registers it for faults, points at the meta records and validates them. Page lookups then go
 * through pageIfInFile and inFile, which share the cached length readable_. Replaced maps that a
 * writer still views wait in retired_ until releaseRetired.
 */
#include "mapping.h"

#include <algorithm>
#include <cerrno>

#include "lock_map.h"
#include "map_faults.h"
#include "meta.h"
#include "vorp/fatal.h"

namespace vorp {

void Mapping::bind(Sys& sys, int fd, int mmapFlags, std::string path) {
  sys_ = &sys;
  fd_ = fd;
  mmapFlags_ = mmapFlags;
  path_ = std::move(path);
}

Error Mapping::mapFile(int64_t sz) {
  auto [p, err] = mapRange(*sys_, fd_, mmapFlags_, sz);
  // The pointer can be set together with an error, when only the advice failed; recording it lets
  // remap's clean-up unmap it.
  if (p) {
    data_ = p;
    size_ = sz;
  }
  return err;
}

// Needs data_ and the page size. With 4096-byte pages and the 16-byte header, the records start at
// offsets 16 and 4112.
void Mapping::setMetas() {
  meta0_ = data_ + pageHeaderSize;
  meta1_ = data_ + pageSize_ + pageHeaderSize;
}

// A fault no longer finds the map first.
Error Mapping::unmap() {
  if (!data_) return Error();
  mapFaults::remove(data_);
  Error e = munmapRange(*sys_, data_, size_t(size_));
  data_ = nullptr;
  size_ = 0;
  meta0_ = meta1_ = nullptr;
  if (e) return wrapError("unmap error: ", e);
  return Error();
}

void Mapping::releaseRetired() {
  for (auto [addr, len] : retired_) {
    // Deregistered before unmapping, because the address range may be reused and a fault there
    // would then be blamed on this file.
    mapFaults::remove(addr);
    (void)munmapRange(*sys_, addr, len);  // a retired map no reader uses: a failure leaks it only
  }
  retired_.clear();
}

bool Mapping::inFile(uint64_t off, uint64_t n) const {
  if (off + n <= uint64_t(readable_.load(std::memory_order_relaxed))) return true;
  // The writer may have extended the file since the map was made.
  int64_t len = sys_->fileSize(fd_);
  if (len < 0) return false;
  // Capped at the map size, since a file that outgrew the map is still readable only up to the
  // map's end.
  readable_.store(std::min(len, size_), std::memory_order_relaxed);
  return off + n <= uint64_t(std::min(len, size_));
}

Page Mapping::pageIfInFile(pgid id) const {
  const uint64_t ps = uint64_t(pageSize_);
  uint64_t off;
  // The bytes backed by the file never exceed the map, so this bounds the map as well.
  if (!data_ || __builtin_mul_overflow(id, ps, &off) || !inFile(off, pageHeaderSize)) return Page();
  // The overflow count sits in the header, so the header had to pass the check above before this
  // read. A count of 2 with 4096-byte pages gives 12288 bytes, which need a check of their own.
  const uint64_t len = (uint64_t(load32(data_ + off + 12)) + 1) * ps;
  if (!inFile(off, len)) return Page();
  return Page(data_ + off, size_t(len));
}

Page Mapping::page(pgid id) const {
  Page p = pageIfInFile(id);
  if (!p) {
    const uint64_t ps = uint64_t(pageSize_);
    // Separates a page whose header is readable but whose overflow runs too far from one wholly
    // outside; the division keeps id * ps within the map.
    if (data_ && id < uint64_t(size_) / ps && inFile(id * ps, pageHeaderSize))
      fatal("page " + std::to_string(id) + ": overflow " + std::to_string(load32(data_ + id * ps + 12)) +
            " runs past the end of the file");
    fatal("page " + std::to_string(id) + " lies outside the file");
  }
  return p;
}

std::pair<int64_t, Error> Mapping::sizeFor(int64_t size) const {
  // Tries powers of two from 32 KiB to 1 GiB, so 40,000 bytes get a map of 65,536.
  for (int i = 15; i <= 30; ++i)
    if (size <= (int64_t(1) << i)) return {int64_t(1) << i, Error()};
  if (size > maxMapSize) return {0, Error::make("mmap too large")};
  int64_t sz = size;
  if (sz % maxMmapStep) sz += maxMmapStep - sz % maxMmapStep;
  const int64_t ps = pageSize_;
  if (ps > 0 && sz % ps) sz += ps - sz % ps;
  // Rounding up may pass the limit; since size itself does not, the capped map still covers it.
  if (sz > maxMapSize) sz = maxMapSize;
  return {sz, Error()};
}

Error Mapping::remap(int64_t minsz, bool keepOld) {
  const int64_t len = sys_->fileSize(fd_);
  if (len < 0) return wrapError("mmap stat error: ", sysError(errno));
  // Both meta pages must exist, as both are read below. Failures up to this point leave the
  // current map untouched.
  if (len < 2 * int64_t(pageSize_)) return Error::make(ErrorKind::corruption, "file size too small");
  auto [size, err] = sizeFor(std::max(len, minsz));
  if (err) return err;

  const uint8_t* oldData = nullptr;
  int64_t oldSize = 0;
  // Setting the old map aside lets mapFile fill the fields while restoreOld unmaps just the new
  // one. Without keepOld there is no old map to go back to.
  if (keepOld) {
    oldData = data_;
    oldSize = size_;
    data_ = nullptr;
    size_ = 0;
  } else if (Error e = unmap()) {
    return e;
  }
  auto restoreOld = [&](Error e) {
    (void)unmap();  // e, the failure being reported, says more than this clean-up's
    if (oldData) {
      data_ = oldData;
      size_ = oldSize;
      setMetas();
    }
    readable_.store(std::min(len, size_));
    return e;
  };

  if (Error e = mapFile(size)) return restoreOld(e);
  // Registered before the metas are read, so that a fault while validating them is already
  // recognized.
  mapFaults::add(data_, size_t(size_), path_);
  setMetas();
  readable_.store(std::min(len, size_));
  Error e0 = Meta::decode(meta0_).validate();
  Error e1 = Meta::decode(meta1_).validate();
  // One valid meta is enough to open the file.
  if (e0 && e1) return restoreOld(e0);
  // Retired only after success, because until then restoreOld may need it back.
  if (oldData) retired_.emplace_back(oldData, size_t(oldSize));
  return Error();
}

}  // namespace vorp
