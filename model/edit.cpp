// The operations that change the file. Each runs in one read-write transaction, so a failure
// at any step rolls back every earlier step of the same operation.
#include <algorithm>

#include "base/path.h"
#include "model/session.h"

using vorp::Bytes;
using vorp::Error;
using vorp::Tx;

namespace {

std::span<const std::string> allButLast(const Path& path) { return std::span(path).first(path.size() - 1); }

Error deleteIn(Tx& tx, const Path& path) {
  if (path.empty()) return Error::make("deleteKey: Invalid Path");
  if (path.size() == 1) return tx.DeleteBucket(Bytes::of(path[0]));
  vorp::Bucket* b = vorp::WalkPath(tx, allButLast(path)).bucket;
  if (!b) return Error::make("deleteKey: Invalid Path");
  const std::string& last = path.back();
  return b->Nested(Bytes::of(last)) ? b->DeleteBucket(Bytes::of(last)) : b->Delete(Bytes::of(last));
}

// The bucket holding the pair that path names; a path needs a bucket and a key.
vorp::Bucket* pairBucket(Tx& tx, const Path& path) {
  return path.size() < 2 ? nullptr : vorp::WalkPath(tx, allButLast(path)).bucket;
}

Error putPair(vorp::Bucket* b, std::string_view k, std::string_view v) {
  if (Error err = b->Put(Bytes::of(k), Bytes::of(v))) return vorp::wrapError("insertPair: ", err);
  return Error();
}

// Creates bucket n in the bucket path names (the top level for an empty path). A last
// element that is not a bucket is skipped, so the new bucket goes beside that item.
std::pair<vorp::Bucket*, Error> insertBucketIn(Tx& tx, const Path& path, std::string_view n) {
  if (path.empty()) {
    auto [b, err] = tx.CreateBucket(Bytes::of(n));
    if (err) return {nullptr, vorp::wrapError("insertBucket: ", err)};
    return {b, Error()};
  }
  size_t walked = std::max<size_t>(1, path.size() - 1);
  auto walk = vorp::WalkPath(tx, std::span(path).first(walked));
  if (!walk.bucket)
    return {nullptr, Error::make(walk.missing == 0 ? "insertBucket: Invalid Path " + path[0] : "insertBucket: Invalid Path 1")};
  vorp::Bucket* b = walk.bucket;
  if (path.size() > walked)
    if (vorp::Bucket* last = b->Nested(Bytes::of(path.back()))) b = last;
  return b->CreateBucket(Bytes::of(n));
}

// Fills the new engine bucket b with bb's pairs and then its sub-buckets, each filled the
// same way before the next: a walk down bb on a stack of its own, so any depth fits.
Error fillBucket(vorp::Bucket* b, const Bucket& bb) {
  struct Level {
    vorp::Bucket* engine;
    const Bucket* bucket;
    size_t next = 0;  // the next sub-bucket to make
  };
  std::vector<Level> stack;
  auto enter = [&](vorp::Bucket* engine, const Bucket& bucket) -> Error {
    for (const Pair& p : bucket.pairs())
      if (Error err = putPair(engine, p.key(), p.val())) return err;
    stack.push_back({engine, &bucket});
    return Error();
  };
  if (Error err = enter(b, bb)) return err;
  while (!stack.empty()) {
    Level& level = stack.back();
    auto subs = level.bucket->buckets();
    if (level.next == std::ranges::size(subs)) {
      stack.pop_back();
      continue;
    }
    const Bucket& c = subs[level.next++];
    auto [child, err] = level.engine->CreateBucket(Bytes::of(c.name()));
    if (err) return err;
    if (Error e = enter(child, c)) return e;
  }
  return Error();
}

// A copy of bb held in memory: its name, pairs and sub-buckets, copied level by level on a
// stack of its own. A bucket of a damaged file whose pages another one in bb shares ends
// the copy with an error.
std::pair<std::unique_ptr<Bucket>, Error> copyBucket(const Bucket& bb) {
  struct Level {
    const Bucket* from;
    Bucket* to;
    size_t next = 0;  // the next sub-bucket to copy
  };
  vorp::SeenBuckets seen;
  (void)seen.Visit(bb.contentsInFile(), Bytes());  // a first visit is never an error
  auto copy = std::make_unique<Bucket>();
  copy->setName(bb.name());
  std::vector<Level> stack{{&bb, copy.get()}};
  while (!stack.empty()) {
    Level& level = stack.back();
    auto subs = level.from->buckets();
    if (level.next == std::ranges::size(subs)) {
      // Its pairs come after its sub-buckets, as they are listed.
      for (const Pair& p : level.from->pairs()) level.to->addPair(p.key(), p.val());
      stack.pop_back();
      continue;
    }
    const Bucket& c = subs[level.next++];
    if (Error e = seen.Visit(c.contentsInFile(), Bytes::of(c.name()))) return {nullptr, e};
    auto child = std::make_unique<Bucket>();
    child->setName(c.name());
    Bucket& added = level.to->addBucket(std::move(child));
    stack.push_back({&c, &added});
  }
  return {std::move(copy), Error()};
}

Error addIn(Tx& tx, const Path& path, const Bucket& bb) {
  auto [b, err] = insertBucketIn(tx, path, bb.name());
  if (err) return err;
  return fillBucket(b, bb);
}

}  // namespace

Error Session::deleteKey(const Path& path) {
  return update([&](Tx& tx) { return deleteIn(tx, path); });
}

Error Session::updatePairValue(const Path& path, std::string_view v) {
  return update([&](Tx& tx) -> Error {
    vorp::Bucket* b = pairBucket(tx, path);
    if (!b) return Error::make("updatePairValue: Invalid Path");
    // v outlives the transaction, which ends before update returns.
    return b->PutBorrowed(Bytes::of(path.back()), Bytes::of(v));
  });
}

Error Session::updatePairValueMoved(const Path& path, std::string&& v) {
  const std::string value = std::move(v);
  return updatePairValue(path, value);
}

Error Session::updatePairValueMoved(const Path& path, base::MappedFile&& v) {
  const base::MappedFile value = std::move(v);
  return updatePairValue(path, value.view());
}

Error Session::updatePairKey(const Path& path, std::string_view k) {
  return update([&](Tx& tx) -> Error {
    vorp::Bucket* b = pairBucket(tx, path);
    if (!b) return Error::make("updatePairValue: Invalid Path");
    const std::string& old = path.back();
    vorp::Bytes v = b->Get(Bytes::of(old));
    // A missing key would otherwise turn into a new empty pair under k.
    if (v.absent() && !b->Nested(Bytes::of(old)))
      return Error::make("updatePairValue: Invalid Path");
    std::string val(v.view());  // the delete below may reuse the bytes v points at
    if (Error err = b->Delete(Bytes::of(old))) return err;
    return b->Put(Bytes::of(k), Bytes::of(val));
  });
}

Error Session::insertBucket(const Path& path, std::string_view n) {
  return update([&](Tx& tx) { return insertBucketIn(tx, path, n).second; });
}

Error Session::insertPair(const Path& path, std::string_view k, std::string_view v) {
  return update([&](Tx& tx) -> Error {
    if (path.empty()) return Error::make("insertPair: Cannot insert pair at root");
    vorp::Bucket* b = vorp::WalkPath(tx, path).bucket;
    if (!b) return Error::make("insertPair: Invalid Path " + base::joinPath(path, "/"));
    return putPair(b, k, v);
  });
}

Error Session::addBucketCopy(const Path& path, const Bucket& bb) {
  // bb may be a bucket of this session's tree, whose views end with the read transaction
  // before the write begins: copy it first.
  auto [copy, err] = copyBucket(bb);
  if (err) return err;
  const Bucket& copied = *copy;
  return update([&](Tx& tx) { return addIn(tx, path, copied); });
}

Error Session::renameBucket(const Path& path, std::string_view name) {
  if (path.empty()) return Error::make("renameBucket: Invalid Path");
  if (name == path.back()) return Error();
  // The bucket's header moves to the new name in its parent, in one transaction: nothing
  // inside it is read or copied, whatever it holds, and a taken name changes nothing.
  return update([&](Tx& tx) -> Error {
    auto walk = vorp::WalkPath(tx, path);
    if (!walk.bucket) return Error::make(walk.missing == 0 ? "renameBucket: Invalid Bucket" : "renameBucket: Invalid Path");
    if (path.size() > 1)
      return vorp::WalkPath(tx, allButLast(path))
          .bucket->RenameBucket(Bytes::of(path.back()), Bytes::of(name));
    if (Error err = tx.RenameBucket(Bytes::of(path[0]), Bytes::of(name)))
      return vorp::wrapError("insertBucket: ", err);
    return Error();
  }, [&](Tree& old) {
    // Renamed in the old tree too, so that its open state carries over to the new name.
    if (auto [bucket, err] = old.getBucketFromPath(path); bucket)
      bucket->setName(std::string(name));
  });
}
