// Temporary stand-ins until the write path lands.
#include "vorp/bucket.h"
#include "vorp/fatal.h"

namespace vorp {

// Each function here except dereference ends the process through fatal instead of returning an
// Error the caller could handle; fatal is [[noreturn]], so the non-void bodies need no return
// statement.
std::pair<Bucket*, Error> Bucket::CreateBucket(Bytes) { fatal("CreateBucket: not built yet"); }
Error Bucket::DeleteBucket(Bytes) { fatal("DeleteBucket: not built yet"); }
Error Bucket::Put(Bytes, Bytes) { fatal("Put: not built yet"); }
Error Bucket::Delete(Bytes) { fatal("Delete: not built yet"); }
void Bucket::free() { fatal("Bucket::free: not built yet"); }
Error Bucket::spill() { fatal("Bucket::spill: not built yet"); }
bool Bucket::inlineable() const { fatal("inlineable: not built yet"); }
Bytes Bucket::write() const { fatal("Bucket::write: not built yet"); }
void Bucket::rebalance() { fatal("Bucket::rebalance: not built yet"); }
// Does nothing and returns, so a caller that reaches it carries on.
void Bucket::dereference() {}

}  // namespace vorp
