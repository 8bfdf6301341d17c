// vorp get FILE BUCKET... KEY: the value's bytes, exactly, on standard output.
#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/place.h"

namespace vorptool {

int get(Run& r) {
  if (!r.parse()) return kUsage;
  const std::string& file = r.operands[0];
  std::unique_ptr<vorp::DB> db = r.open(file, Access::Read);
  if (!db) return kFailed;
  const std::vector<std::string> path(r.operands.begin() + 1, r.operands.end() - 1);
  const std::string& key = r.operands.back();
  std::string missing;
  vorp::Error err = db->View([&](vorp::Tx& tx) {
    Reached at = reach(tx, path);
    if (!at.error.empty()) {
      missing = at.error;
      return vorp::Error();
    }
    vorp::Bytes v = at.place.bucket()->Get(vorp::Bytes::of(key));
    if (v.absent()) {
      std::vector<std::string> full = path;
      full.push_back(key);
      missing = (at.place.nested(vorp::Bytes::of(key)) ? "a bucket, not a pair: " : "no pair ") + shownPath(full);
      return vorp::Error();
    }
    r.io.out.write(v.view());
    return vorp::Error();
  });
  if (err) return r.fail(file, err.message());
  if (!missing.empty()) return r.fail(file, missing);
  return r.finish(kOk);
}

}  // namespace vorptool
