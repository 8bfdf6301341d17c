#include "tx_write.h"

#include <limits.h>
#include <sys/uio.h>

#include <algorithm>
#include <vector>

#include "db.h"
#include "page_allocator.h"
#include "vorp/fatal.h"

namespace vorp {

namespace {

// Filled pages are written once this many bytes of them wait: enough to find runs of
// adjacent pages among them, little against the size of a large commit.
constexpr size_t writeBatchBytes = 1 << 20;
// Most bytes one write call covers. The kernel keeps a file's cached pages in blocks
// ("folios") as large as the writes that made them, and every later small write into such
// a block costs in proportion to its size: after 4 MiB writes a one-page commit spends
// about ten times as long in its writes as after writes of 256 KiB or less.
constexpr size_t writeCallBytes = 256 << 10;

}  // namespace

const PageBuffer* NewPages::find(pgid id) const {
  if (pages_.empty()) return nullptr;
  auto it = pages_.find(id);
  return it == pages_.end() ? nullptr : &it->second;
}

bool NewPages::leavesOut(pgid id) const { return !outside_.empty() && outside_.contains(id); }

MutPage NewPages::add(PageBuffer buf) {
  const pgid id = MutPage(buf.data(), buf.size()).id();
  PageBuffer& slot = pages_[id] = std::move(buf);
  return MutPage(slot.data(), slot.size());
}

Error NewPages::filled(pgid id, OutsideList outside, DBImpl& db, PageAllocator& pool) {
  auto it = pages_.find(id);
  assertThat(it != pages_.end(), "filled page not allocated by the transaction");
  filled_.push_back(id);
  filledBytes_ += it->second.size();
  if (!outside.empty()) {
    for (const OutsideBytes& o : outside) filledBytes_ += o.bytes.size();
    outside_[id] = std::move(outside);
  }
  if (filledBytes_ < writeBatchBytes) return {};
  std::vector<pgid> batch = std::move(filled_);
  filled_ = {};
  filledBytes_ = 0;
  return write(std::move(batch), db, pool);
}

Error NewPages::writeAll(DBImpl& db, PageAllocator& pool) {
  std::vector<pgid> ids;
  ids.reserve(pages_.size());
  for (const auto& [id, buf] : pages_) ids.push_back(id);
  filled_.clear();
  filledBytes_ = 0;
  return write(std::move(ids), db, pool);
}

void NewPages::clear() {
  pages_.clear();
  outside_.clear();
  filled_.clear();
  filledBytes_ = 0;
}

Error NewPages::write(std::vector<pgid> ids, DBImpl& db, PageAllocator& pool) {
  std::sort(ids.begin(), ids.end());
  const size_t ps = size_t(db.pageSize());
  // A run's bytes in file order: its buffer's, with the values it leaves out in between.
  static const OutsideList none;
  auto piecesOf = [this, ps](pgid id, std::vector<Bytes>& pieces) {
    auto it = pages_.find(id);
    assertThat(it != pages_.end(), "page to write not allocated by the transaction");
    const PageBuffer& buf = it->second;
    auto out = outside_.find(id);
    const OutsideList& values = out == outside_.end() ? none : out->second;
    pieces.clear();
    size_t from = 0;
    size_t len = 0;
    for (const OutsideBytes& o : values) {
      assertThat(o.at >= from && o.at <= buf.size(), "value outside its run's buffer");
      pieces.emplace_back(buf.data() + from, o.at - from);
      pieces.push_back(o.bytes);
      len += o.at - from + o.bytes.size();
      from = o.at;
    }
    pieces.emplace_back(buf.data() + from, buf.size() - from);
    len += buf.size() - from;
    // (overflow + 1) pages
    assertThat(len >= (size_t(load32(buf.data() + 12)) + 1) * ps,
               "page buffer shorter than its overflow");
    return (size_t(load32(buf.data() + 12)) + 1) * ps;
  };

  // Each run of adjacent pages goes out in calls of at most writeCallBytes, cut wherever
  // that limit falls.
  std::vector<iovec> call;
  size_t callBytes = 0;
  int64_t callOff = 0;
  auto send = [&]() -> Error {
    Error err = db.writeAt(std::span(call), callOff);
    callOff += static_cast<int64_t>(callBytes);
    call.clear();
    callBytes = 0;
    return err;
  };
  pgid next = 0;  // the page after the run so far
  std::vector<Bytes> pieces;
  for (pgid id : ids) {
    const size_t len = piecesOf(id, pieces);
    if (!call.empty() && id != next) {
      if (Error err = send()) return err;
    }
    if (call.empty()) callOff = static_cast<int64_t>(id * ps);
    next = id + len / ps;
    size_t left = len;  // a buffer longer than its overflow says is written as far as that
    for (Bytes piece : pieces) {
      const uint8_t* data = piece.data();
      for (size_t at = 0, n = std::min(piece.size(), left); at < n;) {
        const size_t take = std::min(n - at, writeCallBytes - callBytes);
        // pwritev reads the bytes only: the base is not const for the system's sake alone.
        call.push_back({const_cast<uint8_t*>(data + at), take});
        callBytes += take;
        at += take;
        if (callBytes == writeCallBytes || call.size() == IOV_MAX) {
          if (Error err = send()) return err;
        }
      }
      left -= std::min(piece.size(), left);
    }
  }
  if (!call.empty()) {
    if (Error err = send()) return err;
  }

  for (pgid id : ids) {
    auto it = pages_.find(id);
    pool.recycle(std::move(it->second), ps);
    pages_.erase(it);
    if (!outside_.empty()) outside_.erase(id);
  }
  return {};
}

}  // namespace vorp
