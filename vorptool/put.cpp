// vorp put FILE BUCKET... KEY [-p]: standard input stored as the value, in one transaction.
#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/place.h"

namespace vorptool {

int put(Run& r) {
  if (!r.parse()) return kUsage;
  std::string value;
  // Read to the end before the transaction starts, so waiting for input does not hold one open.
  if (!r.io.in.readAll(value)) return r.fail("standard input", r.io.in.error());
  // The operands f a b k give the path a, b and the key k.
  const std::vector<std::string> path(r.operands.begin() + 1, r.operands.end() - 1);
  const std::string& key = r.operands.back();
  return r.transact(Access::Write, [&](vorp::Tx& tx) {
    Reached at = reach(tx, path, r.on("p"));
    if (!at.error.empty()) return vorp::Error::make(at.error);
    vorp::Error e = at.place.bucket()->Put(vorp::Bytes::of(key), vorp::Bytes::of(value));
    // Reworded to show the whole path, key included; other errors pass through unchanged.
    if (e.is(vorp::ErrIncompatibleValue)) {
      std::vector<std::string> full = path;
      full.push_back(key);
      return vorp::Error::make("a bucket, not a pair: " + shownPath(full));
    }
    return e;
  });
}

}  // namespace vorptool
