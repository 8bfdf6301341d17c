/*
 * Writes a nested shape into a database in one update, and turns a database into indented text in
 * one read transaction. Writing recurses over the shape; reading walks cursors on an explicit
 * stack. One record of visited buckets serves the whole dump, so sharing is noticed even between
 * different top-level buckets.
 */
#include "tools/tree_text.h"

#include <vector>

#include "base/quote.h"
#include "model/seen_buckets.h"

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

// b's entries, a level of nesting a frame on a stack of its own (any depth fits). A bucket
// whose pages another one shares (a damaged file) ends the dump with an error.
vorp::Error dumpBucket(vorp::Bucket& b, model_detail::SeenBuckets& seen, std::string& out) {
  struct Level {
    vorp::Bucket* bucket;
    vorp::Cursor cursor;
    bool started = false;
  };
  std::vector<Level> stack;
  stack.push_back({&b, b.Cursor()});
  while (!stack.empty()) {
    // This reference is not valid after the push_back at the end of the loop, which may move the
    // stack's elements.
    Level& level = stack.back();
    // A parent's cursor keeps its place while a child is on top, so Next resumes after that child.
    const auto [key, value] = level.started ? level.cursor.Next() : level.cursor.First();
    level.started = true;
    if (key.absent()) {
      stack.pop_back();
      continue;
    }
    // Top-level names have no indent, so entries directly inside them, at stack size 1, get two
    // spaces.
    out += std::string(2 * stack.size(), ' ') + base::quoteString(key.view());
    if (value.present()) {
      out += " = " + base::quoteString(value.view()) + "\n";
      continue;
    }
    out += "/\n";
    vorp::Bucket* child = level.bucket->Nested(key);
    if (!child) continue;
    if (!seen.firstVisit(*child)) return vorp::Error::make(model_detail::readTwice(key.view()));
    stack.push_back({child, child->Cursor()});
  }
  return vorp::Error();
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
    model_detail::SeenBuckets seen;
    return tx.ForEach([&](vorp::Bytes name, vorp::Bucket* b) {
      out += base::quoteString(name.view()) + "/\n";
      if (!seen.firstVisit(*b)) return vorp::Error::make(model_detail::readTwice(name.view()));
      return dumpBucket(*b, seen, out);
    });
  });
  // On an error the partial text is dropped. dump_tree takes its exit status from the "error: "
  // prefix, which no dump starts with because names are quoted.
  return err ? "error: " + err.message() + "\n" : out;
}
