// Commit: turns the write transaction's nodes into new pages, writes them and the new free
// list, flushes, and only then writes the meta page that makes the new state current.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bucket.h"
#include "vorp/check.h"
#include "db.h"
#include "vorp/fatal.h"
#include "freelist.h"
#include "tx.h"

namespace vorp {

namespace {

// Largest single positioned write.
constexpr size_t maxWriteSize = maxAllocSize - 1;
// Adjacent page buffers are gathered into one write up to this many bytes.
constexpr size_t gatherLimit = 4 << 20;
static_assert(gatherLimit <= maxWriteSize);
// Single-page buffers kept for reuse; a bulk commit would otherwise leave its whole
// size parked in the pool for the life of the handle.
constexpr size_t maxPooledPages = 1024;

Error writeChunked(DBImpl& db, const uint8_t* p, size_t n, int64_t off) {
  for (size_t done = 0; done < n;) {
    size_t chunk = std::min(maxWriteSize, n - done);
    if (Error err = db.writeAt(p + done, chunk, off + static_cast<int64_t>(done))) return err;
    done += chunk;
  }
  return {};
}

// Keeps the transaction's `managed` flag set while the caller's function runs, also when
// it leaves by an exception.
struct ManagedScope {
  explicit ManagedScope(TxImpl& t) : tx(t) { tx.managed = true; }
  ~ManagedScope() { tx.managed = false; }
  TxImpl& tx;
};

}  // namespace

Error DBImpl::Update(const std::function<Error(TxImpl&)>& fn) {
  auto [tx, err] = Begin(true);
  if (err) return err;
  Error fnErr;
  {
    // An exception from fn destroys tx on the way out, which rolls it back.
    ManagedScope scope(*tx);
    fnErr = fn(*tx);
  }
  if (fnErr) {
    tx->rollback();
    return fnErr;
  }
  return tx->Commit();
}

Error TxImpl::Commit() {
  assertThat(!managed, "managed tx commit not allowed");
  if (!db) return ErrTxClosed;
  if (!writable) return ErrTxNotWritable;

  auto fail = [this](Error err) {
    rollback();
    return err;
  };

  root.rebalance();
  if (Error err = root.spill()) return fail(err);
  meta.root.root = root.bucket.root;

  // The mark as it stands after the spill: the file is grown (and synced) ahead of the
  // writes only when the free list's own pages raise it.
  vorp::pgid oldMark = meta.pgid;
  Freelist& fl = *db->freelist;
  // The list frees the ids its header names; a damaged header must not free other pages.
  Page oldList = pageNamed(meta.freelist);
  fl.free(meta.txid, oldList);
  auto [p, allocErr] = allocate(fl.size() / pageSize() + 1);
  if (allocErr) return fail(allocErr);
  fl.write(p);
  meta.freelist = p.id();
  if (meta.pgid > oldMark) {
    if (Error err = db->grow(static_cast<int64_t>((meta.pgid + 1) * pageSize()))) return fail(err);
  }

  if (Error err = write()) return fail(err);

  if (db->StrictMode) {
    std::unique_ptr<CheckQueue> q = Check();
    std::string findings;
    while (std::optional<Error> finding = q->next()) {
      if (!findings.empty()) findings += '\n';
      findings += finding->message();
    }
    if (!findings.empty()) fatal("check fail: " + findings);
  }

  if (Error err = writeMeta()) {
    // The new meta may be visible through the map or on disk while the rollback below
    // returns this commit's pages to the in-memory free list; a later writer could then
    // hand out pages the new state uses. Only a reopen reads the list back consistently.
    db->writeRefused = Error::make(
        "write transactions refused until the database is reopened: meta page write failed: " +
        err.message());
    return fail(err);
  }

  close();
  return {};
}

Error TxImpl::write() {
  std::vector<std::pair<vorp::pgid, PageBuffer>> list;
  list.reserve(pages.size());
  for (auto& [id, buf] : pages) list.emplace_back(id, std::move(buf));
  pages = {};
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  const size_t ps = pageSize();
  auto runLength = [ps](const PageBuffer& buf) {
    size_t len = (size_t(load32(buf.data() + 12)) + 1) * ps;  // (overflow + 1) pages
    assertThat(len <= buf.size(), "page buffer shorter than its overflow");
    return len;
  };

  // Ascending id order; runs of adjacent small buffers go out as one write, with the same
  // bytes at the same offsets as one write per buffer.
  std::vector<uint8_t> gather;
  for (size_t i = 0; i < list.size();) {
    const int64_t off = static_cast<int64_t>(list[i].first * ps);
    size_t total = runLength(list[i].second);
    size_t j = i + 1;
    vorp::pgid next = list[i].first + total / ps;
    while (j < list.size() && list[j].first == next) {
      size_t len = runLength(list[j].second);
      if (total + len > gatherLimit) break;
      total += len;
      next += len / ps;
      j++;
    }
    Error err;
    if (j == i + 1) {
      err = writeChunked(*db, list[i].second.data(), total, off);
    } else {
      gather.resize(total);
      size_t at = 0;
      for (size_t k = i; k < j; k++) {
        size_t len = runLength(list[k].second);
        std::memcpy(gather.data() + at, list[k].second.data(), len);
        at += len;
      }
      err = writeChunked(*db, gather.data(), total, off);
    }
    if (err) return err;
    i = j;
  }

  if (!db->NoSync) {
    if (Error err = db->fdatasync()) return err;
  }

  for (auto& [id, buf] : list) {
    if (buf.size() != ps || db->pagePool.size() >= maxPooledPages) continue;
    std::fill(buf.begin(), buf.end(), uint8_t(0));
    db->pagePool.push_back(std::move(buf));
  }
  return {};
}

Error TxImpl::writeMeta() {
  PageBuffer buf(pageSize(), 0);
  MutPage p(buf.data(), buf.size());
  meta.write(p);
  if (Error err = db->writeAt(buf.data(), buf.size(), static_cast<int64_t>(p.id() * pageSize()))) return err;
  if (!db->NoSync) {
    if (Error err = db->fdatasync()) return err;
  }
  return {};
}

}  // namespace vorp
