/*
 * Keeps a plain in-memory model of a bucket tree beside the engine and compares the two. A Change
 * goes through one apply for the model, which predicts the engine's error, and another for the
 * transaction, which returns the real one. The read functions then turn what a transaction sees
 * back into a Content, and firstDifference walks the expected and the actual tree together.
 * Failures while reading become odd-looking pairs in the result, so they surface as differences.
 */
#include "tests/vorp/db_content.h"

#include <chrono>
#include <cstdio>

namespace vorp_test {

using vorp::Bytes;
using vorp::Error;

namespace {

Bytes bytes(const std::string& s) { return Bytes::of(s); }

// Each part is quoted by show, so path {"a"} with key "k" gives "a"/"k", and a slash inside a name
// stays distinguishable from the separator.
std::string join(const Path& path, const std::string& key) {
  std::string out;
  for (const std::string& p : path) out += show(p) + "/";
  return out + show(key);
}

// Looks for missing or changed pairs, then unexpected pairs, then does the same for buckets,
// descending into those both sides have. The first hit ends the search, and map order makes that
// hit the same on every run.
std::string difference(const Content& want, const Content& got, const Path& at) {
  for (const auto& [k, v] : want.pairs) {
    auto it = got.pairs.find(k);
    if (it == got.pairs.end()) return "pair " + join(at, k) + " missing";
    if (it->second != v)
      return "pair " + join(at, k) + " is " + show(it->second) + ", want " + show(v);
  }
  for (const auto& [k, v] : got.pairs)
    if (!want.pairs.count(k)) return "pair " + join(at, k) + " unexpected";
  for (const auto& [k, v] : want.buckets) {
    auto it = got.buckets.find(k);
    if (it == got.buckets.end()) return "bucket " + join(at, k) + " missing";
    Path inner = at;
    inner.push_back(k);
    std::string d = difference(v, it->second, inner);
    if (!d.empty()) return d;
  }
  for (const auto& [k, v] : got.buckets)
    if (!want.buckets.count(k)) return "bucket " + join(at, k) + " unexpected";
  return "";
}

}  // namespace

// An empty path gives the model itself, which stands for the top level; the transaction overload
// has no such bucket to return.
Content* find(Content& model, const Path& path) {
  Content* c = &model;
  for (const std::string& name : path) {
    auto it = c->buckets.find(name);
    if (it == c->buckets.end()) return nullptr;
    c = &it->second;
  }
  return c;
}

// The cast is sound because the other overload does not modify the model, and the result is const
// again.
const Content* find(const Content& model, const Path& path) { return find(const_cast<Content&>(model), path); }

vorp::Bucket* find(vorp::Tx& tx, const Path& path) {
  if (path.empty()) return nullptr;
  vorp::Bucket* b = tx.Bucket(bytes(path[0]));
  // A missing step leaves b null, which ends the loop and becomes the result.
  for (size_t i = 1; b && i < path.size(); ++i) b = b->Nested(bytes(path[i]));
  return b;
}

// The order of the checks matters as much as the checks: it decides which error is expected when
// several apply. They all come before the first change, so a refused change leaves the model as it
// was. The result of find is dereferenced unchecked, hence the precondition on path.
Error apply(Content& model, const Change& ch) {
  Content& c = *find(model, ch.path);
  const bool isBucket = c.buckets.count(ch.key) > 0;
  const bool isPair = c.pairs.count(ch.key) > 0;
  switch (ch.kind) {
    case Change::createBucket:
      if (ch.key.empty()) return vorp::ErrBucketNameRequired;
      if (isBucket) return vorp::ErrBucketExists;
      if (isPair) return vorp::ErrIncompatibleValue;
      c.buckets[ch.key];
      return {};
    case Change::deleteBucket:
      if (isPair) return vorp::ErrIncompatibleValue;
      if (!isBucket) return vorp::ErrBucketNotFound;
      c.buckets.erase(ch.key);
      return {};
    case Change::put:
      if (ch.key.empty()) return vorp::ErrKeyRequired;
      if (ch.key.size() > vorp::MaxKeySize) return vorp::ErrKeyTooLarge;
      if (isBucket) return vorp::ErrIncompatibleValue;
      c.pairs[ch.key] = ch.value;
      return {};
    case Change::del:
      if (isBucket) return vorp::ErrIncompatibleValue;
      // Deleting a key that is not there counts as success.
      c.pairs.erase(ch.key);
      return {};
    case Change::renameBucket:
      if (!isBucket) return isPair ? vorp::ErrIncompatibleValue : vorp::ErrBucketNotFound;
      if (ch.value.empty()) return vorp::ErrBucketNameRequired;
      // Must precede the lookup of the new name, or a bucket renamed to itself would be reported
      // as already existing.
      if (ch.value == ch.key) return {};
      if (c.buckets.count(ch.value)) return vorp::ErrBucketExists;
      if (c.pairs.count(ch.value)) return vorp::ErrIncompatibleValue;
      // Inserting into a std::map leaves references to other entries valid, so the old entry can
      // be moved from while the new one is created.
      c.buckets[ch.value] = std::move(c.buckets[ch.key]);
      c.buckets.erase(ch.key);
      return {};
  }
  return {};
}

Error apply(vorp::Tx& tx, const Change& ch) {
  // The top level goes through the transaction's own methods and holds buckets only, so put and
  // del give an error here without reaching the engine.
  if (ch.path.empty()) {
    switch (ch.kind) {
      case Change::createBucket: return tx.CreateBucket(bytes(ch.key)).second;
      case Change::deleteBucket: return tx.DeleteBucket(bytes(ch.key));
      case Change::renameBucket: return tx.RenameBucket(bytes(ch.key), bytes(ch.value));
      default: return Error::make("no pairs at the top level");
    }
  }
  vorp::Bucket* b = find(tx, ch.path);
  if (!b) return Error::make("bucket of the change not found: " + join(ch.path, ""));
  switch (ch.kind) {
    case Change::createBucket: return b->CreateBucket(bytes(ch.key)).second;
    case Change::deleteBucket: return b->DeleteBucket(bytes(ch.key));
    case Change::put: return b->Put(bytes(ch.key), bytes(ch.value));
    case Change::del: return b->Delete(bytes(ch.key));
    case Change::renameBucket: return b->RenameBucket(bytes(ch.key), bytes(ch.value));
  }
  return {};
}

Content read(vorp::Bucket& bucket) {
  Content c;
  // ForEach reports a nested bucket as a key with an absent value; an empty value is present and
  // stays a pair.
  const Error err = bucket.ForEach([&](Bytes k, Bytes v) {
    if (v.present())
      c.pairs.emplace(k.str(), v.str());
    else if (vorp::Bucket* child = bucket.Nested(k))
      c.buckets.emplace(k.str(), read(*child));
    else
      c.pairs.emplace("<unopenable bucket " + show(k.str()) + ">", "");
    return Error();
  });
  // A failed walk shows in every comparison, as an unopenable bucket does.
  if (err) c.pairs.emplace("<walk failed: " + err.message() + ">", "");
  return c;
}

Content read(vorp::Tx& tx) {
  Content c;
  const Error err = tx.ForEach([&](Bytes name, vorp::Bucket* b) {
    if (b)
      c.buckets.emplace(name.str(), read(*b));
    else
      c.pairs.emplace("<unopenable top-level bucket " + show(name.str()) + ">", "");
    return Error();
  });
  if (err) c.pairs.emplace("<walk failed: " + err.message() + ">", "");
  return c;
}

std::string firstDifference(const Content& want, const Content& got) { return difference(want, got, {}); }

std::vector<std::string> checkFindings(vorp::Tx& tx) {
  std::vector<std::string> out;
  // Drains the queue until next() yields nothing, so the whole check has run before the messages
  // are returned.
  auto q = tx.Check();
  while (auto e = q->next()) out.push_back(e->message());
  return out;
}

Snapshot snapshot(vorp::DB& db) {
  Snapshot s;
  s.err = db.View([&](vorp::Tx& tx) {
    s.content = read(tx);
    s.findings = checkFindings(tx);
    return Error();
  });
  return s;
}

// The 200 ms limit makes a lock that is still held show up as an error instead of a hanging test.
std::pair<std::unique_ptr<vorp::DB>, Error> openDb(const std::string& path, vorp::Sys* sys, int initialMmapSize) {
  vorp::Options o;
  o.Timeout = std::chrono::milliseconds(200);
  o.Platform = sys;
  o.InitialMmapSize = initialMmapSize;
  return vorp::DB::Open(path, 0600, &o);
}

std::string show(const std::string& s) {
  std::string out;
  const size_t limit = 40;
  for (size_t i = 0; i < s.size() && i < limit; ++i) {
    // Without the unsigned conversion, byte 0xff could be negative and print as \xffffffff. A
    // backslash goes out as \x5c, so it cannot be taken for the start of an escape.
    unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch >= 0x20 && ch < 0x7f && ch != '\\') {
      out += static_cast<char>(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", ch);
      out += buf;
    }
  }
  // A value of 3000 bytes shows its first 40 and then "...(3000 bytes)".
  if (s.size() > limit) out += "...(" + std::to_string(s.size()) + " bytes)";
  return "\"" + out + "\"";
}

}  // namespace vorp_test
