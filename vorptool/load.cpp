// vorp load FILE [BUCKET...] < dump: creates what a dump describes (see dump.cpp) under the
// top level or the bucket the path names (made when missing), in one transaction. Buckets
// that exist already are filled; pairs that exist already are replaced.
#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/json_read.h"
#include "vorptool/place.h"

namespace vorptool {

namespace {

class Loader {
 public:
  explicit Loader(JsonReader& json) : json_(json) {}

  // {"bucket": [...]}
  bool document(const Place& at) {
    return json_.expect('{') && member("bucket") && array(at) && json_.expect('}') && json_.end();
  }
 private:
  bool member(std::string_view name) {
    if (!json_.string(name_)) return false;
    if (name_ != name) return json_.fail("expected \"" + std::string(name) + "\"");
    return json_.expect(':');
  }

  // [entry, ...] of the place.
  bool array(const Place& at) {
    if (!json_.expect('[')) return false;
    if (json_.next(']')) return json_.expect(']');
    do {
      if (!entry(at)) return false;
    } while (json_.next(',') && json_.expect(','));
    return json_.expect(']');
  }

  // {"key": K, "value": V} or {"key": K, "bucket": [...]}
  bool entry(const Place& at) {
    if (!json_.expect('{') || !member("key") || !json_.bytes(key_) || !json_.expect(',') || !json_.string(name_))
      return false;
    const vorp::Bytes key = vorp::Bytes::of(key_);
    if (name_ == "value") {
      if (!json_.expect(':') || !json_.bytes(value_)) return false;
      if (at.isTop()) return json_.fail("a pair at the top level, which holds only buckets");
      if (!engine(at.bucket()->Put(key, vorp::Bytes::of(value_)))) return false;
    } else if (name_ == "bucket") {
      if (!json_.expect(':')) return false;
      vorp::Bucket* child = at.nested(key);
      if (!child) {
        auto [made, err] = at.create(key);
        if (!engine(err)) return false;
        child = made;
      }
      if (!array(Place(at.tx(), child))) return false;
    } else {
      return json_.fail("expected \"value\" or \"bucket\"");
    }
    return json_.expect('}');
  }

  bool engine(const vorp::Error& err) { return !err || json_.fail(err.message()); }

  JsonReader& json_;
  std::string key_, value_, name_;
};

}  // namespace

int load(Run& r) {
  if (!r.parse()) return kUsage;
  JsonReader json(r.io.in);
  return r.transact(Access::Write, [&](vorp::Tx& tx) {
    Reached at = reach(tx, {r.operands.begin() + 1, r.operands.end()}, true);
    if (!at.error.empty()) return vorp::Error::make(at.error);
    Loader loader(json);
    if (!loader.document(at.place)) return vorp::Error::make("standard input: " + json.error());
    return vorp::Error();
  }, " (nothing loaded)");
}

}  // namespace vorptool
