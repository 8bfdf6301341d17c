// vorp get FILE BUCKET... KEY: the value's bytes, exactly, on standard output.
#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/place.h"

namespace vorptool {

int get(Run& r) {
  if (!r.parse()) return kUsage;
  // The operands are FILE BUCKET... KEY, so FILE A B K gives the path {A, B} and the key K; both
  // ends of the range rely on parse() having succeeded.
  const std::vector<std::string> path(r.operands.begin() + 1, r.operands.end() - 1);
  const std::string& key = r.operands.back();
  return r.transact(Access::Read, [&](vorp::Tx& tx) {
    Reached at = reach(tx, path);
    if (!at.error.empty()) return vorp::Error::make(at.error);
    vorp::Bytes v = at.place.bucket()->Get(vorp::Bytes::of(key));
    if (v.absent()) {
      // Get() finds no value for a nested bucket's name either, so nested() picks which message
      // fits.
      std::vector<std::string> full = path;
      full.push_back(key);
      return vorp::Error::make((at.place.nested(vorp::Bytes::of(key)) ? "a bucket, not a pair: " : "no pair ") +
                               shownPath(full));
    }
    r.io.out.write(v.view());
    return vorp::Error();
  });
}

}  // namespace vorptool
