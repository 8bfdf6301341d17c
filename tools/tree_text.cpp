#include "tools/tree_text.h"

#include "base/quote.h"

namespace {

vorp::Error fill(vorp::Bucket& b, const TreeShape& t) {
  for (const auto& [k, v] : t.pairs)
    if (vorp::Error err = b.Put(vorp::Bytes::of(k), vorp::Bytes::of(v))) return err;
  for (const auto& [name, child] : t.buckets) {
    auto [c, err] = b.CreateBucket(vorp::Bytes::of(name));
    if (err) return err;
    if (vorp::Error e = fill(*c, child)) return e;
  }
  return {};
}

void dumpBucket(vorp::Bucket& b, const std::string& indent, std::string& out) {
  b.ForEach([&](vorp::Bytes key, vorp::Bytes value) {
    out += indent + base::quoteString(key.view());
    if (value.absent()) {
      out += "/\n";
      if (vorp::Bucket* child = b.Nested(key)) dumpBucket(*child, indent + "  ", out);
    } else {
      out += " = " + base::quoteString(value.view()) + "\n";
    }
    return vorp::Error();
  });
}

}  // namespace

vorp::Error writeTree(vorp::DB& db, const TreeShape& root) {
  return db.Update([&](vorp::Tx& tx) {
    for (const auto& [name, child] : root.buckets) {
      auto [b, err] = tx.CreateBucket(vorp::Bytes::of(name));
      if (err) return err;
      if (vorp::Error e = fill(*b, child)) return e;
    }
    return vorp::Error();
  });
}

std::string dumpTree(vorp::DB& db) {
  std::string out;
  vorp::Error err = db.View([&](vorp::Tx& tx) {
    return tx.ForEach([&](vorp::Bytes name, vorp::Bucket* b) {
      out += base::quoteString(name.view()) + "/\n";
      dumpBucket(*b, "  ", out);
      return vorp::Error();
    });
  });
  return err ? "error: " + err.message() + "\n" : out;
}
