// vorp load [-plain] FILE [BUCKET...] < dump: creates what a dump describes (see dump.cpp)
// under the top level or the bucket the path names (made when missing), in one
// transaction. With -plain the text is the browser's JSON export (model/json.h): an object
// whose members are pairs when strings and buckets when objects. Buckets that exist
// already are filled; pairs that exist already are replaced. A key twice in one bucket of
// the text, or nesting deeper than kMaxDepth, refuses the whole load. A file that did not
// exist appears only once the load committed.
#include <string>
#include <unordered_set>
#include <vector>

#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/json_read.h"
#include "vorptool/place.h"

namespace vorptool {

namespace {

// Levels below the top level, counting the path the dump is loaded under. Far beyond any
// real file; the commit keeps its levels on the heap and takes ten times as many, but the
// dump of such a file, indented two spaces a level, would grow with the square of it.
constexpr size_t kMaxDepth = 10000;

vorp::Cursor cursorOf(const Place& at) {
  return at.isTop() ? at.tx().Cursor() : at.bucket()->Cursor();
}

// One bucket of the dump being read, and the keys it has had, to refuse a second one.
class Level {
 public:
  // fresh: the place had no entries before this load, so the engine tells which keys it has
  // had (every entry in it came from the dump); else they are remembered here.
  Level(const Place& at, bool fresh) : at_(at), fresh_(fresh) {}

  const Place& place() const { return at_; }

  // Whether key has come before in this bucket. A key after every earlier one (a dump is in
  // key order) costs one comparison.
  bool repeated(const std::string& key) {
    if (!fresh_) return !seen_.insert(key).second;
    if (!any_ || key > max_) {
      any_ = true;
      max_ = key;
      return false;
    }
    vorp::Bytes k = vorp::Bytes::of(key);
    vorp::Bytes found = cursorOf(at_).Seek(k).first;
    return !found.absent() && found.view() == k.view();
  }

 private:
  Place at_;
  bool fresh_;
  bool any_ = false;
  std::string max_;
  std::unordered_set<std::string> seen_;
};

// Reads the text with an explicit stack of levels, so its nesting never deepens the C++ stack.
class Loader {
 public:
  Loader(JsonReader& json, std::vector<std::string> names)
      : json_(json), names_(std::move(names)) {}

  // {"bucket": [...]}
  bool document(const Place& at) {
    if (!json_.expect('{') || !member("bucket") || !json_.expect('[')) return false;
    levels_.emplace_back(at, isEmpty(at));
    return entries() && json_.expect('}') && json_.end();
  }

  // {"key": "value", "bucket": {...}, ...}: the export's text.
  bool plainDocument(const Place& at) {
    if (!json_.expect('{')) return false;
    levels_.emplace_back(at, isEmpty(at));
    return members() && json_.end();
  }

 private:
  bool member(std::string_view name) {
    if (!json_.string(name_)) return false;
    if (name_ != name) return json_.fail("expected \"" + std::string(name) + "\"");
    return json_.expect(':');
  }

  // The entries of the open levels, from just after the '[' of the last one to the ']' of
  // the first: [entry, ...], where an entry is {"key": K, "value": V} or
  // {"key": K, "bucket": [...]}, which opens a level.
  bool entries() {
    bool opened = true;  // just after '['
    while (!levels_.empty()) {
      const bool another = opened ? !json_.next(']') : json_.next(',') && json_.expect(',');
      if (!another) {  // the level ends
        if (!json_.expect(']')) return false;
        levels_.pop_back();
        if (levels_.empty()) return true;
        names_.pop_back();
        if (!json_.expect('}')) return false;
        opened = false;
        continue;
      }
      opened = false;
      if (!json_.expect('{') || !member("key") || !json_.bytes(key_) || !json_.expect(',') ||
          !json_.string(name_))
        return false;
      if (name_ == "value") {
        if (!json_.expect(':') || !json_.bytes(value_) || !pair() || !json_.expect('}'))
          return false;
        continue;
      }
      if (name_ != "bucket") return json_.fail("expected \"value\" or \"bucket\"");
      if (!json_.expect(':') || !enter() || !json_.expect('[')) return false;
      opened = true;
    }
    return true;
  }

  // The members of the open levels, from just after the '{' of the last one to the '}' of
  // the first: "key": "value" is a pair, "key": {...} a bucket, which opens a level.
  bool members() {
    bool opened = true;  // just after '{'
    while (!levels_.empty()) {
      const bool another = opened ? !json_.next('}') : json_.next(',') && json_.expect(',');
      if (!another) {  // the level ends
        if (!json_.expect('}')) return false;
        levels_.pop_back();
        if (levels_.empty()) return true;
        names_.pop_back();
        opened = false;
        continue;
      }
      opened = false;
      if (!json_.string(key_) || !json_.expect(':')) return false;
      if (json_.next('{')) {
        if (!json_.expect('{') || !enter()) return false;
        opened = true;
        continue;
      }
      if (!json_.next('"')) return json_.fail("expected a string (a pair) or an object (a bucket)");
      if (!json_.string(value_) || !pair()) return false;
    }
    return true;
  }

  // The pair key_ = value_ in the last open level.
  bool pair() {
    Level& level = levels_.back();
    const Place& at = level.place();
    if (at.isTop()) return json_.fail("a pair at the top level, which holds only buckets");
    if (level.repeated(key_)) return duplicate();
    return engine(at.bucket()->Put(vorp::Bytes::of(key_), vorp::Bytes::of(value_)));
  }

  // The bucket key_ in the last open level, made when missing, becomes the open level.
  bool enter() {
    Level& level = levels_.back();
    const Place& at = level.place();
    const vorp::Bytes key = vorp::Bytes::of(key_);
    if (level.repeated(key_)) return duplicate();
    if (names_.size() + 1 > kMaxDepth)
      return json_.fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    vorp::Bucket* child = at.nested(key);
    bool fresh = !child;
    if (fresh) {
      auto [made, err] = at.create(key);
      if (!engine(err)) return false;
      child = made;
    }
    const Place inner(at.tx(), child);
    names_.push_back(key_);
    levels_.emplace_back(inner, fresh || isEmpty(inner));
    return true;
  }

  static bool isEmpty(const Place& at) { return cursorOf(at).First().first.absent(); }

  bool duplicate() {
    return json_.fail("duplicate key " + shownName(key_) +
                      (names_.empty() ? " at the top level" : " in " + shownPath(names_)));
  }

  bool engine(const vorp::Error& err) { return !err || json_.fail(err.message()); }

  JsonReader& json_;
  std::vector<std::string> names_;  // of the last open level, from the top level
  std::vector<Level> levels_;
  std::string key_, value_, name_;
};

}  // namespace

int load(Run& r) {
  if (!r.parse()) return kUsage;
  JsonReader json(r.io.in);
  return r.transact(
      Access::WriteWhole,
      [&](vorp::Tx& tx) {
        std::vector<std::string> names(r.operands.begin() + 1, r.operands.end());
        Reached at = reach(tx, names, true);
        if (!at.error.empty()) return vorp::Error::make(at.error);
        Loader loader(json, std::move(names));
        if (!(r.on("plain") ? loader.plainDocument(at.place) : loader.document(at.place)))
          return vorp::Error::make("standard input: " + json.error());
        return vorp::Error();
      },
      " (nothing loaded)");
}

}  // namespace vorptool
