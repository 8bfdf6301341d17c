// vorp ls FILE [BUCKET...]: the entries of the top level or of one bucket, one a line.
#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/place.h"

namespace vorptool {

int ls(Run& r) {
  if (!r.parse()) return kUsage;
  return r.transact(Access::Read, [&](vorp::Tx& tx) {
    Reached at = reach(tx, {r.operands.begin() + 1, r.operands.end()});
    if (!at.error.empty()) return vorp::Error::make(at.error);
    return at.place.forEach([&](vorp::Bytes key, vorp::Bytes value) {
      r.io.out.write(shownName(key.view()));
      if (value.absent()) {
        r.io.out.write("/\n");
      } else {
        r.io.out.put('\t');
        r.io.out.write(std::to_string(value.size()));
        r.io.out.put('\n');
      }
      return vorp::Error();
    });
  });
}

}  // namespace vorptool
