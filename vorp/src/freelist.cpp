#include "freelist.h"

#include <algorithm>
#include <cstring>

#include "vorp/fatal.h"

namespace vorp {

namespace {
// Where the ids of a free-list page start and how many there are.
struct IdList {
  size_t offset;
  uint64_t count;
};

IdList idList(Page p) {
  uint64_t c = p.count();
  size_t off = pageHeaderSize;
  if (c == freelistLongCount) {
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

size_t Freelist::count() const { return ids.size() + pending_count(); }

size_t Freelist::pending_count() const {
  size_t n = 0;
  for (const auto& [tid, list] : pending) n += list.size();
  return n;
}

void Freelist::copyall(std::span<pgid> dst) const {
  pgids all;
  all.reserve(pending_count());
  for (const auto& [tid, list] : pending) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  mergepgids(dst, ids, all);
}

pgid Freelist::allocate(size_t n) {
  if (ids.empty() || n == 0) return 0;
  pgid initial = 0, prev = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    pgid id = ids[i];
    if (id <= 1) fatal("invalid page allocation: " + std::to_string(id));
    if (prev == 0 || id - prev != 1) initial = id;
    if (id - initial + 1 == n) {
      // By position, not by id: a damaged list may end at the largest id, where counting
      // ids up would wrap around.
      const auto first = ids.begin() + (i + 1 - n), last = ids.begin() + i + 1;
      for (auto it = first; it != last; ++it) cache.erase(*it);
      ids.erase(first, last);
      return initial;
    }
    prev = id;
  }
  return 0;
}

void Freelist::free(txid tid, Page p) {
  if (p.id() <= 1) fatal("cannot free page 0 or 1: " + std::to_string(p.id()));
  pgids& list = pending[tid];
  for (uint64_t i = 0; i <= p.overflow(); ++i) {
    const pgid id = p.id() + i;
    if (!cache.insert(id).second) fatal("page " + std::to_string(id) + " already freed");
    list.push_back(id);
  }
}

void Freelist::release(txid tid) {
  pgids freed;
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->first <= tid) {
      freed.insert(freed.end(), it->second.begin(), it->second.end());
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(freed.begin(), freed.end());
  ids = merge(ids, freed);
}

void Freelist::rollback(txid tid) {
  auto it = pending.find(tid);
  if (it == pending.end()) return;
  for (pgid id : it->second) cache.erase(id);
  pending.erase(it);
}

bool Freelist::readChecked(Page p) {
  IdList l = idList(p);
  return l.count <= (p.len() - std::min(p.len(), l.offset)) / 8;
}

void Freelist::read(Page p) {
  if (!readChecked(p)) fatal("page " + std::to_string(p.id()) + ": free-list ids run past the page");
  IdList l = idList(p);
  ids.resize(l.count);
  if (l.count) std::memcpy(ids.data(), p.data() + l.offset, l.count * 8);
  std::sort(ids.begin(), ids.end());
  reindex();
}

void Freelist::reindex() {
  cache.clear();
  cache.reserve(count());
  cache.insert(ids.begin(), ids.end());
  for (const auto& [tid, list] : pending) cache.insert(list.begin(), list.end());
}

Error Freelist::write(MutPage p) const {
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
    copyall(all);
    std::memcpy(p.data() + off, all.data(), c * 8);
  }
  return Error();
}

void Freelist::reload(Page p) {
  read(p);
  std::unordered_set<pgid> pend;
  for (const auto& [tid, list] : pending) pend.insert(list.begin(), list.end());
  std::erase_if(ids, [&](pgid id) { return pend.count(id) != 0; });
  reindex();
}

}  // namespace vorp
