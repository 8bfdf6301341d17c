// The engine's side of DB, the handle on one open database file: file lock, read-only shared map,
// page allocation for the writer, file growth, and the free-page list.
//
// Locks, outermost first: the writer's (held by the one write transaction for its whole
// life), the meta lock (choice of the current meta and the reader list), the map's (shared
// by every read transaction for its whole life, exclusive while remapping). A transaction
// holds its locks as members of its own (TxImpl), so ending it releases them.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "freelist.h"
#include "meta.h"
#include "mutex.h"
#include "page.h"
#include "thread_annotations.h"
#include "vorp/db.h"
#include "vorp/errors.h"
#include "vorp/sys.h"

namespace vorp {

class TxImpl;

class DBImpl : public DB {
 public:
  // --- the calls of DB (vorp/db.h, vorp/vorp.h say what they do)
  static std::pair<std::unique_ptr<DBImpl>, Error> Open(const std::string& path, mode_t mode,
                                                    const Options* options = nullptr);
  DBImpl(const DBImpl&) = delete;
  DBImpl& operator=(const DBImpl&) = delete;
  ~DBImpl() override;
  Error Close();
  std::pair<std::unique_ptr<TxImpl>, Error> Begin(bool writable);
  Error View(const std::function<Error(TxImpl&)>& fn);
  Error Update(const std::function<Error(TxImpl&)>& fn);  // tx_commit.cpp

  std::string String() const;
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
  std::pair<int64_t, Error> mmapSize(int64_t size) const;
  // Writes the four pages of a new file.
  Error init();
  Error close();
  std::pair<std::unique_ptr<TxImpl>, Error> beginTx();
  std::pair<std::unique_ptr<TxImpl>, Error> beginRWTx();
  // The end of a read transaction, after it has let go of the map's lock.
  void removeTx(TxImpl* tx) EXCLUDES(metaMutex_);
  // The end of the write transaction, which still holds the writer's lock.
  void endWriter();
  // The write transaction; nullptr when there is none.
  TxImpl* writer() const { return writer_; }
  // Bytes of the current map; the length of the file as last set by grow.
  int64_t mapSize() const { return mapSize_; }
  int64_t fileSize() const { return fileSize_; }
  // For the write transaction, after a commit failed while writing or flushing its meta
  // page: the file may hold the new state while the in-memory free list was rolled back.
  // Every later write transaction is refused with why until the file is reopened.
  void refuseWrites(Error why);
  // True when no transaction holds the writer's lock or a share of the map's.
  bool idle();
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
  const uint8_t* data = nullptr;   // the current map
  const uint8_t* meta0 = nullptr;  // records of pages 0 and 1 in the map
  const uint8_t* meta1 = nullptr;
  int pageSize = 0;
  bool opened = false;
  std::vector<TxImpl*> txs GUARDED_BY(metaMutex_);  // the open read transactions
  std::unique_ptr<Freelist> freelist;
  std::vector<PageBuffer> pagePool;
  bool readOnly = false;
  int mmapFlags = 0;  // Options::MmapFlags

  // Maps replaced while a write transaction runs; unmapped when it ends, so that no view it
  // handed out points into released memory.
  std::vector<std::pair<const uint8_t*, size_t>> retiredMaps;
  void releaseRetiredMaps();

 private:
  // Bytes of the map backed by the file; re-read when a page seems to lie beyond it (the
  // writer extends the file with positioned writes).
  mutable std::atomic<int64_t> readable_{0};
  bool inFile(uint64_t off, uint64_t n) const;
  Error mapFile(int64_t sz);
  Error unmapFile();

  friend class TxImpl;  // takes the writer's and the map's lock for its life
  Mutex writerMutex_ ACQUIRED_BEFORE(metaMutex_);
  mutable Mutex metaMutex_ ACQUIRED_BEFORE(mapMutex_);
  SharedMutex mapMutex_;
  TxImpl* writer_ = nullptr;  // set and cleared by the holder of writerMutex_
  int64_t mapSize_ = 0;       // changed only under mapMutex_ held exclusively
  int64_t fileSize_ = 0;      // the writer's
  Error writeRefused_ GUARDED_BY(writerMutex_);  // see refuseWrites
};

}  // namespace vorp
