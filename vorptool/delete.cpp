// vorp delete FILE BUCKET... [KEY] [-r]: removes a pair, or a bucket when -r is given.
#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/place.h"

namespace vorptool {

int del(Run& r) {
  if (!r.parse()) return kUsage;
  const std::vector<std::string> full(r.operands.begin() + 1, r.operands.end());
  const std::vector<std::string> path(full.begin(), full.end() - 1);
  const vorp::Bytes name = vorp::Bytes::of(full.back());
  return r.transact(Access::WriteExisting, [&](vorp::Tx& tx) {
    Reached at = reach(tx, path);
    if (!at.error.empty()) return vorp::Error::make(at.error);
    if (at.place.nested(name)) {
      if (!r.on("r")) return vorp::Error::make("a bucket (remove it with -r): " + shownPath(full));
      return at.place.removeBucket(name);
    }
    if (at.place.isTop() || at.place.bucket()->Get(name).absent())
      return vorp::Error::make("nothing to remove: " + shownPath(full));
    return at.place.bucket()->Delete(name);
  });
}

}  // namespace vorptool
