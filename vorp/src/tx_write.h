// The write transaction's new pages on their way to the file. A large commit writes its
// pages in batches while it spills, as they are filled, and reuses their buffers, so that it
// never holds more than a batch of them; the rest go out at commit, ahead of the data flush.
// The file's bytes are those of one positioned write per page buffer, whatever the batching.
// A run whose node holds long values leaves them out of its buffer (OutsideBytes): they go
// to the file from where they lie, in between its buffer's bytes, so that a long value is
// never copied into a buffer of its size.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "page.h"
#include "vorp/errors.h"

namespace vorp {

class DBImpl;
class PageAllocator;

class NewPages {
 public:
  bool empty() const { return pages_.empty(); }
  // Runs of pages held, written or not.
  size_t size() const { return pages_.size(); }
  // The buffer of the run allocated as id; nullptr when it is not one of these.
  const PageBuffer* find(pgid id) const;
  // True when the run id leaves values out of its buffer, which then holds only part of it.
  bool leavesOut(pgid id) const;
  // Takes the buffer of a new run, whose header names its id; a view of it where it is kept.
  MutPage add(PageBuffer buf);
  // The caller has filled the run id, and its bytes are final, with outside the values its
  // buffer leaves out (in order). Once enough filled pages are waiting they are written to
  // db's file, long before the commit's flush, and their buffers are given back to pool, the
  // writer's allocator.
  Error filled(pgid id, OutsideList outside, DBImpl& db, PageAllocator& pool);
  // Writes every run not yet written, filled or not (the commit's last write of pages).
  Error writeAll(DBImpl& db, PageAllocator& pool);
  // Forgets every run (the transaction has ended).
  void clear();

 private:
  // Writes the listed runs and gives their buffers back.
  Error write(std::vector<pgid> ids, DBImpl& db, PageAllocator& pool);

  std::unordered_map<pgid, PageBuffer> pages_;
  std::unordered_map<pgid, OutsideList> outside_;  // runs that leave values out
  std::vector<pgid> filled_;  // runs of pages_ filled, not yet written
  size_t filledBytes_ = 0;    // their size
};

}  // namespace vorp
