// The free-page list: pages free now (ids), pages freed by a write transaction and held
// until no reader can still see them (pending), and the set of both (cache), which catches
// a page freed twice. Touched only by the writer and by Open/Close.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

#include "vorp/errors.h"
#include "page.h"

namespace vorp {

class Freelist {
 public:
  // Bytes the list needs as a page.
  size_t size() const;
  // Free ids plus pending ids.
  size_t count() const;
  size_t pendingCount() const;
  // Every free and pending id, ascending, into dst (room for count() ids).
  void copyAll(std::span<pgid> dst) const;
  // The free ids, ascending; the pending ids by the transaction that freed them; both.
  const pgids& ids() const { return ids_; }
  const std::unordered_map<txid, pgids>& pending() const { return pending_; }
  const std::unordered_set<pgid>& cache() const { return cache_; }

  // First run of n consecutive free ids; 0 when there is none.
  pgid allocate(size_t n);
  // Marks p and its overflow pages as pending under txid.
  void free(txid tid, Page p);
  // Frees every page pending under a transaction id <= tid.
  void release(txid tid);
  // Forgets the pages pending under tid.
  void rollback(txid tid);

  // Loads ids from a free-list page (pending untouched). The page view must cover the
  // listed ids (readChecked tells whether it does).
  void read(Page p);
  // True when p's id list lies within the view.
  static bool readChecked(Page p);
  // The number of ids a free-list page lists, without loading them; 0 when they would run
  // past the view (readChecked false).
  static uint64_t countIn(Page p);
  // Replaces the whole list (ids ascending), as a read would.
  void assign(pgids ids, std::unordered_map<txid, pgids> pending);
  void write(MutPage p) const;
  // read, then leaves out the ids still pending.
  void reload(Page p);

 private:
  void reindex();

  pgids ids_;
  std::unordered_map<txid, pgids> pending_;
  std::unordered_set<pgid> cache_;
};

}  // namespace vorp
