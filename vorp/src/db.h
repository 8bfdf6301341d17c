// The engine's side of DB, the handle on one open database file: file lock, read-only shared map, page allocation
// for the writer, file growth, and the free-page list.
//
// Locks, outermost first: rwlock (the one writer, for its whole life), metalock (choice of
// the current meta and the reader list), mmaplock (shared by every reader for its whole
// life, exclusive while remapping).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "freelist.h"
#include "meta.h"
#include "page.h"
#include "vorp/db.h"
#include "vorp/errors.h"
#include "vorp/sys.h"

namespace vorp {

class TxImpl;

class DBImpl : public DB {
 public:
  // On failure no handle is returned.
  static std::pair<std::unique_ptr<DBImpl>, Error> Open(const std::string& path, mode_t mode,
                                                    const Options* options = nullptr);
  DBImpl(const DBImpl&) = delete;
  DBImpl& operator=(const DBImpl&) = delete;
  ~DBImpl() override;  // closes if still open; every transaction must have ended before
  Error Close();

  // The caller owns the returned transaction; it must be committed or rolled back
  // (destroying an open one rolls it back).
  std::pair<std::unique_ptr<TxImpl>, Error> Begin(bool writable);
  Error View(const std::function<Error(TxImpl&)>& fn);
  Error Update(const std::function<Error(TxImpl&)>& fn);  // tx_commit.cpp

  std::string String() const;  // DB<"path">
  // The path given to Open; empty once the handle is closed.
  const std::string& Path() const { return path; }

  // --- engine internals
  DBImpl() = default;

  // The current meta record: the valid one with the larger txid (page 0 on a tie). Stops
  // the program when neither is valid.
  Meta meta() const;
  // View of page id in the map, covering the page and its overflow pages. Stops the program
  // when any of it lies outside the file.
  Page page(pgid id) const;
  // The same check without stopping: an empty view when the page is not wholly in the file.
  Page pageIfInFile(pgid id) const;
  // Whole pages of the map known to be backed by the file: at least every page viewed so far.
  uint64_t pagesInFile() const { return uint64_t(readable_.load(std::memory_order_relaxed)) / uint64_t(pageSize); }
  // A buffer for a new run of count pages for the write transaction.
  std::pair<PageBuffer, Error> allocate(size_t count);
  // Makes the file at least size bytes long.
  Error grow(int64_t size);
  // (Re)maps the file with at least minsz bytes.
  Error mmap(int64_t minsz);
  Error munmap();
  std::pair<int64_t, Error> mmapSize(int64_t size) const;
  // Writes the four pages of a new file.
  Error init();
  Error close();
  std::pair<std::unique_ptr<TxImpl>, Error> beginTx();
  std::pair<std::unique_ptr<TxImpl>, Error> beginRWTx();
  void removeTx(TxImpl* tx);
  // The positioned write every change to the file goes through: the buffers, one after
  // another, in full at off (one buffer by pwrite, several by pwritev; a short write is
  // resumed where it stopped). Consumes bufs: their bases and lengths are moved on.
  Error writeAt(std::span<iovec> bufs, int64_t off);
  // One buffer: all n bytes at off.
  Error writeAt(const uint8_t* buf, size_t n, int64_t off);
  // Flushes the file's data.
  Error fdatasync();

  Sys* sys = &Sys::real();
  std::string path;
  int file = -1;
  const uint8_t* data = nullptr;  // the current map
  int64_t datasz = 0;
  int64_t filesz = 0;             // length last set by grow
  const uint8_t* meta0 = nullptr;  // records of pages 0 and 1 in the map
  const uint8_t* meta1 = nullptr;
  int pageSize = 0;
  bool opened = false;
  TxImpl* rwtx = nullptr;
  std::vector<TxImpl*> txs;
  std::unique_ptr<Freelist> freelist;
  std::vector<PageBuffer> pagePool;
  std::mutex rwlock;
  mutable std::mutex metalock;
  std::shared_mutex mmaplock;
  bool readOnly = false;
  int mmapFlags = 0;  // Options::MmapFlags
  // Set when a commit failed while writing or flushing its meta page: the file may hold the
  // new state while the in-memory free list was rolled back. Every later write transaction
  // is refused with this error until the file is reopened. Guarded by rwlock.
  Error writeRefused;

  // Maps replaced while a write transaction runs; unmapped when it ends, so that no view it
  // handed out points into released memory.
  std::vector<std::pair<const uint8_t*, size_t>> retiredMaps;
  void releaseRetiredMaps();

 private:
  // Bytes of the map backed by the file; re-read when a page seems to lie beyond it (the
  // writer extends the file with positioned writes).
  mutable std::atomic<int64_t> readable_{0};
  bool inFile(uint64_t off, uint64_t n) const;
};

}  // namespace vorp
