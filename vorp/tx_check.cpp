// Temporary stand-ins until the write path lands.
#include "vorp/check.h"
#include "vorp/fatal.h"
#include "vorp/tx.h"

namespace vorp {

CheckQueue::~CheckQueue() {}
std::optional<Error> CheckQueue::next() { fatal("CheckQueue: not built yet"); }
bool CheckQueue::send(Error) { fatal("CheckQueue: not built yet"); }
void CheckQueue::close() {}
// Goes straight to fatal, so no CheckQueue is made and a caller has nothing to drain.
std::unique_ptr<CheckQueue> Tx::Check() { fatal("Check: not built yet"); }
// The callback has no name because it is not used: fatal is reached before a byte could be handed
// to it.
std::pair<int64_t, Error> Tx::WriteTo(const std::function<Error(const uint8_t*, size_t)>&) {
  fatal("WriteTo: not built yet");
}
void Tx::check(CheckQueue&) {}
void Tx::checkBucket(vorp::Bucket&, std::unordered_map<pgid, Page>&, std::unordered_set<pgid>&, CheckQueue&) {}
void Tx::forEachPage(pgid, int, const std::function<void(Page, int)>&) {}

}  // namespace vorp
