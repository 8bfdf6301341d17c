// vorp check FILE: the engine's consistency check in a read-only transaction.
#include "vorptool/command.h"
#include "vorptool/commands.h"

namespace vorptool {

int check(Run& r) {
  if (!r.parse()) return kUsage;
  const std::string& file = r.operands[0];
  std::unique_ptr<vorp::DB> db = r.open(file, Access::Read);
  if (!db) return kFailed;
  size_t findings = 0;
  vorp::Error err = db->View([&](vorp::Tx& tx) {
    std::unique_ptr<vorp::CheckQueue> q = tx.Check();
    while (std::optional<vorp::Error> f = q->next()) {
      r.io.out.write(f->message());
      r.io.out.put('\n');
      findings++;
    }
    return vorp::Error();
  });
  if (err) return r.fail(file, err.message());
  if (findings == 0) r.io.out.write("OK\n");
  return r.finish(findings == 0 ? kOk : kFailed);
}

}  // namespace vorptool
