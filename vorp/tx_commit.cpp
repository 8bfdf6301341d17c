// Temporary stand-ins until the write path lands.
#include "vorp/db.h"
#include "vorp/fatal.h"
#include "vorp/tx.h"

namespace vorp {

Error DB::Update(const std::function<Error(Tx&)>&) { fatal("Update: not built yet"); }
Error Tx::Commit() { fatal("Commit: not built yet"); }
Error Tx::write() { fatal("Tx::write: not built yet"); }
Error Tx::writeMeta() { fatal("writeMeta: not built yet"); }

}  // namespace vorp
