#include "tools/tree_text.h"

#include "base/quote.h"

namespace {

// Recurses once per level of the shape and stops at the first error.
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
  using Step = vorp::BucketWalk::Step;
  std::string out;
  vorp::Error err = db.View([&](vorp::Tx& tx) {
    // The engine's walk by name: an entry whose name opens no bucket is named and not
    // walked; a bucket whose pages another one shares (a damaged file) ends the dump.
    vorp::BucketWalk walk(tx, nullptr, vorp::BucketWalk::Open::byName);
    for (Step step; (step = walk.Next()) != Step::End;) {
      if (step == Step::Leave) continue;
      out += std::string(2 * walk.Depth(), ' ') + base::quoteString(walk.Key().view());
      out += step == Step::Pair ? " = " + base::quoteString(walk.Value().view()) + "\n" : "/\n";
    }
    return walk.Err();
  });
  return err ? "error: " + err.message() + "\n" : out;
}
