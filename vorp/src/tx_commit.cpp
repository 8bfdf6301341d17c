// Commit: turns the write transaction's nodes into new pages, writes them and the new free
// list, flushes, and only then writes the meta page that makes the new state current.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "bucket.h"
#include "vorp/check.h"
#include "db.h"
#include "vorp/fatal.h"
#include "freelist.h"
#include "meta.h"
#include "tx.h"

namespace vorp {

namespace {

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
  Freelist& fl = db->freelist();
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
    db->refuseWrites(Error::make(
        "write transactions refused until the database is reopened: meta page write failed: " +
        err.message()));
    return fail(err);
  }

  close();
  return {};
}

Error TxImpl::write() {
  std::vector<vorp::pgid> ids;
  ids.reserve(pages.size());
  for (const auto& [id, buf] : pages) ids.push_back(id);
  filledPages.clear();
  filledBytes = 0;
  if (Error err = writePages(std::move(ids))) return err;
  if (!db->NoSync) {
    if (Error err = db->fdatasync()) return err;
  }
  return {};
}

Error TxImpl::writeMeta() {
  // A meta page is its header and record, then zeros. Where the file's page already holds
  // those zeros, the header and record alone make the same page.
  std::array<uint8_t, pageHeaderSize + metaSize> head{};
  MutPage p(head.data(), head.size());
  meta.write(p);
  const size_t ps = pageSize();
  const int64_t off = static_cast<int64_t>(p.id() * ps);
  Page old = db->pageIfInFile(p.id());
  const bool zeroTail = old && old.len() >= ps &&
                        std::all_of(old.data() + head.size(), old.data() + ps, [](uint8_t b) { return b == 0; });
  Error err;
  if (zeroTail) {
    err = db->writeAt(head.data(), head.size(), off);
  } else {
    PageBuffer buf(ps, 0);
    std::copy(head.begin(), head.end(), buf.begin());
    err = db->writeAt(buf.data(), buf.size(), off);
  }
  if (err) return err;
  if (!db->NoSync) {
    if (Error e = db->fdatasync()) return e;
  }
  return {};
}

}  // namespace vorp
