// Export of a value as text, or of a pair or bucket as JSON, into a file the user names.
#include <algorithm>
#include <string_view>
#include <vector>

#include "base/path.h"
#include "model/json.h"
#include "model/session.h"

using vorp::Bytes;
using vorp::Error;
using vorp::Tx;

namespace {

Error invalidPath(const Path& path) {
  return Error::make("exportValue: Invalid Path: " + base::joinPath(path, "/"));
}

// The bucket holding the item path names (the item itself for a one-element path).
std::pair<vorp::Bucket*, Error> findHolder(Tx& tx, const Path& path) {
  auto names = std::span(path).first(std::max<size_t>(1, path.size() - 1));
  auto walk = vorp::WalkPath(tx, names);
  if (walk.bucket) return {walk.bucket, Error()};
  if (walk.missing == 0) return {nullptr, Error::make("exportValue: Invalid Bucket")};
  return {nullptr, invalidPath(path)};
}

}  // namespace

Error Session::writeExport(const std::string& fName, const TextMaker& make) const {
  std::vector<FileId> guarded = others_;
  guarded.push_back(own_);
  return writeFileFrom(fName, make, guarded);
}

Error Session::exportValue(const Path& path, const std::string& fName) {
  // A value needs a bucket and a key.
  if (path.size() < 2) return invalidPath(path);
  return view([&](Tx& tx) -> Error {
    auto [b, err] = findHolder(tx, path);
    if (err) return err;
    const std::string_view value = b->Get(Bytes::of(path.back())).view();
    return writeExport(fName, [&](const TextSink& sink) -> Error {
      if (Error e = sink(value)) return e;
      return sink("\n");
    });
  });
}

Error Session::exportJSON(const Path& path, const std::string& fName, const ProgressFn& progress) {
  if (path.empty()) return invalidPath(path);
  return view([&](Tx& tx) -> Error {
    auto [b, err] = findHolder(tx, path);
    if (err) return err;
    // Streamed straight from the transaction's views into the file.
    auto bucketJSON = [&](vorp::Bucket* bucket) {
      return writeExport(fName, [&](const TextSink& sink) { return writeBucketJSON(bucket, sink, progress); });
    };
    if (path.size() == 1) return bucketJSON(b);
    const std::string& key = path.back();
    if (Bytes v = b->Get(Bytes::of(key)); v.present())
      return writeExport(fName, [&](const TextSink& sink) { return writePairJSON(key, v.view(), sink); });
    // A missing key exports the bucket that would hold it.
    vorp::Bucket* item = b->Nested(Bytes::of(key));
    return bucketJSON(item ? item : b);
  });
}
