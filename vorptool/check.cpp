// vorp check FILE: the engine's consistency check in a read-only transaction.
#include "vorptool/command.h"
#include "vorptool/commands.h"

namespace vorptool {

int check(Run& r) {
  if (!r.parse()) return kUsage;
  size_t findings = 0;
  const int status = r.transact(Access::Read, [&](vorp::Tx& tx) {
    std::unique_ptr<vorp::CheckQueue> q = tx.Check();
    while (std::optional<vorp::Error> f = q->next()) {
      r.io.out.write(f->message());
      r.io.out.put('\n');
      findings++;
    }
    if (findings == 0) r.io.out.write("OK\n");
    return vorp::Error();
  });
  return status == kOk && findings > 0 ? kFailed : status;
}

}  // namespace vorptool
