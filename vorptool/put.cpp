// vorp put FILE BUCKET... KEY [-p]: standard input stored as the value, in one transaction.
#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/place.h"

namespace vorptool {

int put(Run& r) {
  if (!r.parse()) return kUsage;
  const std::string& file = r.operands[0];
  std::string value;
  if (!r.io.in.readAll(value)) return r.fail("standard input", r.io.in.error());
  std::unique_ptr<vorp::DB> db = r.open(file, Access::Write);
  if (!db) return kFailed;
  const std::vector<std::string> path(r.operands.begin() + 1, r.operands.end() - 1);
  const std::string& key = r.operands.back();
  vorp::Error err = db->Update([&](vorp::Tx& tx) {
    Reached at = reach(tx, path, r.on("p"));
    if (!at.error.empty()) return vorp::Error::make(at.error);
    vorp::Error e = at.place.bucket()->Put(vorp::Bytes::of(key), vorp::Bytes::of(value));
    if (e == vorp::ErrIncompatibleValue) {
      std::vector<std::string> full = path;
      full.push_back(key);
      return vorp::Error::make("a bucket, not a pair: " + shownPath(full));
    }
    return e;
  });
  if (err) return r.fail(file, err.message());
  if (vorp::Error e = db->Close()) return r.fail(file, e.message());
  return r.finish(kOk);
}

}  // namespace vorptool
