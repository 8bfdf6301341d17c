// The engine's side of DB, the handle on one open database file: the file and its lock, the
// transactions begun on it, file growth. The map is its Mapping's, the pages the writer
// takes its PageAllocator's.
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

#include "mapping.h"
#include "meta.h"
#include "mutex.h"
#include "page.h"
#include "page_allocator.h"
#include "thread_annotations.h"
#include "vorp/db.h"
#include "vorp/errors.h"
#include "vorp/sys.h"

namespace vorp {

class TxImpl;

class DBImpl : public DB {
 public:
  // --- the calls of DB (vorp/vorp.h says what they do)
  [[nodiscard]] static std::pair<std::unique_ptr<DBImpl>, Error> Open(
      const std::string& path, mode_t mode, const Options* options = nullptr);
  DBImpl(const DBImpl&) = delete;
  DBImpl& operator=(const DBImpl&) = delete;
  ~DBImpl() override;
  Error Close();
  [[nodiscard]] std::pair<std::unique_ptr<TxImpl>, Error> Begin(bool writable);
  Error View(const std::function<Error(TxImpl&)>& fn);
  Error Update(const std::function<Error(TxImpl&)>& fn);

  std::string String() const;
  const std::string& Path() const { return path_; }

  // --- engine internals
  // A closed handle on the file at path.
  explicit DBImpl(std::string path = {}) : path_(std::move(path)) {}

  // The current meta record (Meta::current of the map's two).
  Meta meta() const { return Meta::current(mapping_.meta0(), mapping_.meta1()); }
  // The map and the views of pages in it (Mapping::page, pageIfInFile).
  const Mapping& mapping() const { return mapping_; }
  Page page(pgid id) const { return mapping_.page(id); }
  Page pageIfInFile(pgid id) const { return mapping_.pageIfInFile(id); }
  uint64_t pagesInFile() const { return mapping_.pagesInFile(); }
  int pageSize() const { return mapping_.pageSize(); }
  // What the write transaction alone uses: the free list, the page buffers, file growth.
  // Each requires the writer's lock, which the write transaction holds for its life (and
  // Open and Close while no transaction can begin); assertWriter is where a caller that
  // holds it through the transaction says so.
  void assertWriter() const ASSERT_CAPABILITY(writerMutex_) { writerMutex_.assertHeld(); }
  PageAllocator& allocator() REQUIRES(writerMutex_) { return allocator_; }
  const Freelist& freelist() const REQUIRES(writerMutex_) { return allocator_.freelist(); }
  Freelist& freelist() REQUIRES(writerMutex_) { return allocator_.freelist(); }
  // A buffer for a new run of count pages: the free list's, else at mark (the write
  // transaction's high-water mark), which then moves on by count; shorter by outside bytes
  // (PageAllocator::allocate).
  [[nodiscard]] std::pair<PageBuffer, Error> allocate(size_t count, pgid& mark, size_t outside = 0)
      REQUIRES(writerMutex_);
  // Makes the file at least size bytes long.
  Error grow(int64_t size) REQUIRES(writerMutex_);
  // The file's length (-1 when it cannot be read) and the length grow last set.
  struct Extent {
    int64_t length = -1;
    int64_t grown = 0;
  };
  Extent extent() REQUIRES(writerMutex_);
  // After a commit that failed before its meta page: the file is cut back to the length it
  // had when the commit began, giving back what the commit grew it by (nothing of the
  // committed state lies past that length), and growth starts again from there. A cut that
  // fails is ignored: the commit's own error is the one to report.
  void shrinkBack(const Extent& before) REQUIRES(writerMutex_);
  // (Re)maps the file with at least minsz bytes.
  Error mmap(int64_t minsz) REQUIRES(writerMutex_);
  Sys& sys() const { return *sys_; }
  int fd() const { return file_; }
  bool readOnly() const { return readOnly_; }
  // The end of a read transaction, after it has let go of the map's lock.
  void removeTx(TxImpl* tx) EXCLUDES(metaMutex_);
  // The end of the write transaction, which still holds the writer's lock.
  void endWriter() REQUIRES(writerMutex_);
  // The open read transactions, as they stand now.
  std::vector<TxImpl*> readers() const EXCLUDES(metaMutex_) {
    MutexLock meta(metaMutex_);
    return txs_;
  }
  // The write transaction; nullptr when there is none.
  TxImpl* writer() const REQUIRES(writerMutex_) { return writer_; }
  // Bytes of the current map; the length of the file as last set by grow.
  int64_t mapSize() const { return mapping_.size(); }
  int64_t fileSize() const REQUIRES(writerMutex_) { return fileSize_; }
  // For the write transaction, after a commit failed while writing or flushing its meta
  // page: the file may hold the new state while the in-memory free list was rolled back.
  // Every later write transaction is refused with why until the file is reopened.
  void refuseWrites(Error why) REQUIRES(writerMutex_);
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

 private:
  // Writes the four pages of a new file.
  Error init();
  Error close() REQUIRES(writerMutex_, metaMutex_);
  // Open's way out: closes what it opened (under the locks it holds) and gives back e,
  // whose report says more than the clean-up's.
  Error abandon(Error e) REQUIRES(writerMutex_, metaMutex_);
  [[nodiscard]] std::pair<std::unique_ptr<TxImpl>, Error> beginTx();
  [[nodiscard]] std::pair<std::unique_ptr<TxImpl>, Error> beginRWTx();

  // Set by Open before any other thread can see the handle, fixed until close (which holds
  // all three locks): read under any of them or none, so no one lock guards them.
  Sys* sys_ = &Sys::real();
  std::string path_;
  int file_ = -1;
  bool readOnly_ = false;
  bool opened_ GUARDED_BY(metaMutex_) = false;  // Open and close also hold the writer's
  std::vector<TxImpl*> txs_ GUARDED_BY(metaMutex_);  // the open read transactions
  // Read by a reader under a share of mapMutex_ (it holds one for its life), by the writer
  // under writerMutex_ (it alone remaps, and does so under mapMutex_ held exclusively): it
  // is guarded by either lock, which the analysis cannot state. A map replaced while the
  // writer runs is kept until it ends, so that no view it handed out points into released
  // memory.
  Mapping mapping_;
  PageAllocator allocator_ GUARDED_BY(writerMutex_);

  friend class TxImpl;  // takes the writer's and the map's lock for its life
  Mutex writerMutex_ ACQUIRED_BEFORE(metaMutex_);
  mutable Mutex metaMutex_ ACQUIRED_BEFORE(mapMutex_);
  SharedMutex mapMutex_;
  TxImpl* writer_ GUARDED_BY(writerMutex_) = nullptr;
  int64_t fileSize_ GUARDED_BY(writerMutex_) = 0;
  // The file's length as this handle's writes and resizes left it; -1 until first read. Only
  // the writer, Open and Close write or resize the file (no other process does while the
  // exclusive lock is held), so it is exact once read.
  int64_t fileEnd_ = -1;
  Error writeRefused_ GUARDED_BY(writerMutex_);  // see refuseWrites
};

}  // namespace vorp
