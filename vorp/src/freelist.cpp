/*
 * Tracks which pages of the database can be reused and converts that list to and from its page
 * form. Ids freed by a write transaction wait under its id until release moves them into the
 * sorted free ids, from which allocate cuts runs. The cache covers both groups, so it changes when
 * an id enters or leaves the list altogether, not when release moves one between them.
 */
#include "freelist.h"

#include <algorithm>
#include <cstring>

#include "vorp/fatal.h"

namespace vorp {

namespace {
// Where the ids_ of a free-list page start and how many there are.
struct IdList {
  size_t offset;
  uint64_t count;
};

IdList idList(Page p) {
  uint64_t c = p.count();
  size_t off = pageHeaderSize;
  if (c == freelistLongCount) {
    // A view too short for the long form's count slot yields the largest count, which readChecked
    // then rejects.
    if (p.len() < pageHeaderSize + 8) return {pageHeaderSize + 8, ~uint64_t(0)};
    c = uint32_t(load64(p.data() + pageHeaderSize));
    off += 8;
  }
  return {off, c};
}
}  // namespace

size_t Freelist::size() const {
  size_t n = count();
  if (n >= freelistLongCount) ++n;  // the count slot of the long form
  return pageHeaderSize + 8 * n;
}

size_t Freelist::count() const { return ids_.size() + pendingCount(); }

size_t Freelist::pendingCount() const {
  size_t n = 0;
  for (const auto& [tid, list] : pending_) n += list.size();
  return n;
}

void Freelist::copyAll(std::span<pgid> dst) const {
  pgids all;
  all.reserve(pendingCount());
  for (const auto& [tid, list] : pending_) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  mergepgids(dst, ids_, all);
}

// One pass over the ascending ids remembers where the current run began. With ids 3, 4, 7, 8, 9
// and n = 3, the run restarts at 7 and is complete at i = 4, so positions 2 to 4 are removed and 7
// is returned.
pgid Freelist::allocate(size_t n) {
  if (ids_.empty() || n == 0) return 0;
  pgid initial = 0, prev = 0;
  for (size_t i = 0; i < ids_.size(); ++i) {
    pgid id = ids_[i];
    if (id <= 1) fatal("invalid page allocation: " + std::to_string(id));
    if (prev == 0 || id - prev != 1) initial = id;
    if (id - initial + 1 == n) {
      // By position, not by id: a damaged list may end at the largest id, where counting
      // ids_ up would wrap around.
      const auto first = ids_.begin() + (i + 1 - n), last = ids_.begin() + i + 1;
      for (auto it = first; it != last; ++it) cache_.erase(*it);
      ids_.erase(first, last);
      return initial;
    }
    prev = id;
  }
  return 0;
}

void Freelist::free(txid tid, Page p) {
  if (p.id() <= 1) fatal("cannot free page 0 or 1: " + std::to_string(p.id()));
  pgids& list = pending_[tid];
  // Overflow pages directly follow their first page: id 12 with overflow 2 adds 12, 13 and 14.
  for (uint64_t i = 0; i <= p.overflow(); ++i) {
    const pgid id = p.id() + i;
    if (!cache_.insert(id).second) fatal("page " + std::to_string(id) + " already freed");
    list.push_back(id);
  }
}

void Freelist::release(txid tid) {
  pgids freed;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->first <= tid) {
      freed.insert(freed.end(), it->second.begin(), it->second.end());
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(freed.begin(), freed.end());
  ids_ = merge(ids_, freed);
}

// Clearing the cache entries lets these pages be freed again later. Ids the transaction took
// through allocate are not put back here.
void Freelist::rollback(txid tid) {
  auto it = pending_.find(tid);
  if (it == pending_.end()) return;
  for (pgid id : it->second) cache_.erase(id);
  pending_.erase(it);
}

bool Freelist::readChecked(Page p) {
  IdList l = idList(p);
  // Clamping the offset keeps the subtraction from wrapping on a short view, and dividing the room
  // avoids overflow from multiplying a huge count.
  return l.count <= (p.len() - std::min(p.len(), l.offset)) / 8;
}

uint64_t Freelist::countIn(Page p) { return readChecked(p) ? idList(p).count : 0; }

void Freelist::read(Page p) {
  if (!readChecked(p))
    fatal("page " + std::to_string(p.id()) + ": free-list ids_ run past the page");
  IdList l = idList(p);
  ids_.resize(l.count);
  if (l.count) std::memcpy(ids_.data(), p.data() + l.offset, l.count * 8);
  std::sort(ids_.begin(), ids_.end());
  reindex();
}

void Freelist::assign(pgids ids, std::unordered_map<txid, pgids> pending) {
  ids_ = std::move(ids);
  pending_ = std::move(pending);
  reindex();
}

void Freelist::reindex() {
  cache_.clear();
  cache_.reserve(count());
  cache_.insert(ids_.begin(), ids_.end());
  for (const auto& [tid, list] : pending_) cache_.insert(list.begin(), list.end());
}

// Pending ids are written as plain free ids, without their transactions, so reload has to take out
// those still pending.
void Freelist::write(MutPage p) const {
  p.setFlags(p.flags() | freelistPageFlag);
  size_t c = count();
  size_t off = pageHeaderSize;
  if (c >= freelistLongCount) {
    p.setCount(freelistLongCount);
    store64(p.data() + pageHeaderSize, c);
    off += 8;
  } else {
    p.setCount(uint16_t(c));
  }
  if (c) {
    pgids all(c);
    copyAll(all);
    std::memcpy(p.data() + off, all.data(), c * 8);
  }
}

void Freelist::reload(Page p) {
  read(p);
  std::unordered_set<pgid> pend;
  for (const auto& [tid, list] : pending_) pend.insert(list.begin(), list.end());
  std::erase_if(ids_, [&](pgid id) { return pend.count(id) != 0; });
  reindex();
}

}  // namespace vorp
