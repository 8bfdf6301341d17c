#include "tx_commit.h"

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

Committer::Committer(TxImpl& tx) : tx_(tx), db_(*tx.db()) {}

Error Committer::run() {
  // Pages are written past the file's end from the spill on; a failure before the meta page
  // leaves them unused, and the file gives their space back.
  db_.assertWriter();
  const DBImpl::Extent before = db_.extent();
  if (Error err = writeState()) {
    db_.shrinkBack(before);
    return err;
  }
  if (db_.StrictMode) checkStrictly();
  if (Error err = writeMeta()) {
    db_.assertWriter();
    // The new meta may be visible through the map or on disk while the rollback
    // returns this commit's pages to the in-memory free list; a later writer could then
    // hand out pages the new state uses. Only a reopen reads the list back consistently.
    db_.refuseWrites(Error::make(
        "write transactions refused until the database is reopened: meta page write failed: " +
        err.message()));
    return err;
  }
  return {};
}

Error Committer::writeState() {
  tx_.root().rebalance();
  if (Error err = tx_.root().spill()) return err;
  tx_.setNextRoot(tx_.root().header().root);
  if (Error err = writeFreelist()) return err;
  return writePages();
}

Error Committer::writeFreelist() {
  // The mark as it stands after the spill: the file is grown (and synced) ahead of the
  // writes only when the free list's own pages raise it.
  const Meta& meta = tx_.meta();
  const vorp::pgid oldMark = meta.pgid;
  const size_t ps = tx_.pageSize();
  // The list frees the ids its header names; a damaged header must not free other pages.
  tx_.freePage(tx_.pageNamed(meta.freelist));
  db_.assertWriter();
  Freelist& fl = db_.freelist();
  auto [p, allocErr] = tx_.allocate(fl.size() / ps + 1);
  if (allocErr) return allocErr;
  fl.write(p);
  tx_.setNextFreelist(p.id());
  if (meta.pgid > oldMark) {
    if (Error err = db_.grow(static_cast<int64_t>((meta.pgid + 1) * ps))) return err;
  }
  return {};
}

Error Committer::writePages() {
  if (Error err = tx_.writePages()) return err;
  if (!db_.NoSync) {
    if (Error err = db_.fdatasync()) return err;
  }
  return {};
}

void Committer::checkStrictly() {
  std::unique_ptr<CheckQueue> q = tx_.Check();
  std::string findings;
  while (std::optional<Error> finding = q->next()) {
    if (!findings.empty()) findings += '\n';
    findings += finding->message();
  }
  if (!findings.empty()) fatal("check fail: " + findings);
}

Error Committer::writeMeta() {
  // A meta page is its header and record, then zeros. Where the file's page already holds
  // those zeros, the header and record alone make the same page.
  std::array<uint8_t, pageHeaderSize + metaSize> head{};
  MutPage p(head.data(), head.size());
  tx_.writeNextMeta(p);
  const size_t ps = tx_.pageSize();
  const int64_t off = static_cast<int64_t>(p.id() * ps);
  Page old = db_.pageIfInFile(p.id());
  const bool zeroTail = old && old.len() >= ps &&
                        std::all_of(old.data() + head.size(), old.data() + ps, [](uint8_t b) { return b == 0; });
  Error err;
  if (zeroTail) {
    err = db_.writeAt(head.data(), head.size(), off);
  } else {
    PageBuffer buf(ps, 0);
    std::copy(head.begin(), head.end(), buf.begin());
    err = db_.writeAt(buf.data(), buf.size(), off);
  }
  if (err) return err;
  if (!db_.NoSync) {
    if (Error e = db_.fdatasync()) return e;
  }
  return {};
}

}  // namespace vorp
