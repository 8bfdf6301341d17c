// The writer's new pages on their way to the file. A large commit writes its pages in
// batches while it spills, as they are filled, and reuses their buffers, so that it never
// holds more than a batch of them; the rest go out at commit, ahead of the data flush. The
// file's bytes are those of one positioned write per page buffer, whatever the batching.
#include <limits.h>
#include <sys/uio.h>

#include <algorithm>
#include <vector>

#include "db.h"
#include "vorp/fatal.h"
#include "tx.h"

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

Error TxImpl::filled(vorp::pgid id) {
  auto it = pages.find(id);
  assertThat(it != pages.end(), "filled page not allocated by the transaction");
  filledPages.push_back(id);
  filledBytes += it->second.size();
  if (filledBytes < writeBatchBytes) return {};
  std::vector<vorp::pgid> batch = std::move(filledPages);
  filledPages = {};
  filledBytes = 0;
  return writePages(std::move(batch));
}

Error TxImpl::writePages(std::vector<vorp::pgid> ids) {
  std::sort(ids.begin(), ids.end());
  const size_t ps = pageSize();
  auto bufferOf = [this, ps](vorp::pgid id) -> PageBuffer& {
    auto it = pages.find(id);
    assertThat(it != pages.end(), "page to write not allocated by the transaction");
    size_t len = (size_t(load32(it->second.data() + 12)) + 1) * ps;  // (overflow + 1) pages
    assertThat(len <= it->second.size(), "page buffer shorter than its overflow");
    return it->second;
  };
  auto runLength = [ps](const PageBuffer& buf) { return (size_t(load32(buf.data() + 12)) + 1) * ps; };

  // Each run of adjacent pages goes out in calls of at most writeCallBytes, cut wherever
  // that limit falls.
  std::vector<iovec> call;
  size_t callBytes = 0;
  int64_t callOff = 0;
  auto send = [&]() -> Error {
    Error err = db->writeAt(std::span(call), callOff);
    callOff += static_cast<int64_t>(callBytes);
    call.clear();
    callBytes = 0;
    return err;
  };
  vorp::pgid next = 0;  // the page after the run so far
  for (vorp::pgid id : ids) {
    PageBuffer& buf = bufferOf(id);
    if (!call.empty() && id != next) {
      if (Error err = send()) return err;
    }
    if (call.empty()) callOff = static_cast<int64_t>(id * ps);
    const size_t len = runLength(buf);
    next = id + len / ps;
    for (size_t at = 0; at < len;) {
      const size_t take = std::min(len - at, writeCallBytes - callBytes);
      call.push_back({buf.data() + at, take});
      callBytes += take;
      at += take;
      if (callBytes == writeCallBytes || call.size() == IOV_MAX) {
        if (Error err = send()) return err;
      }
    }
  }
  if (!call.empty()) {
    if (Error err = send()) return err;
  }

  for (vorp::pgid id : ids) {
    auto it = pages.find(id);
    db->allocator().recycle(std::move(it->second), ps);
    pages.erase(it);
  }
  return {};
}

}  // namespace vorp
