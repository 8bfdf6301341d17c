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

std::unique_ptr<SnapshotExport> Session::startExportJSON(const Path& path,
                                                         const std::string& fName) {
  if (!snapshot_ || !snapshot_->live())
    return std::make_unique<SnapshotExport>(exportJSON(path, fName));
  if (path.empty()) return std::make_unique<SnapshotExport>(invalidPath(path));
  auto [b, err] = findHolder(snapshot_->tx(), path);
  if (err) return std::make_unique<SnapshotExport>(err);
  std::vector<FileId> guarded = others_;
  guarded.push_back(own_);
  auto file = std::make_unique<FileWriting>(fName, guarded);
  if (file->error()) return std::make_unique<SnapshotExport>(file->error());
  TextSink sink = [w = file.get()](std::string_view piece) { return w->put(piece); };
  std::unique_ptr<JsonWriter> json;
  vorp::Bucket* item = b;
  if (path.size() > 1) {
    const std::string& key = path.back();
    if (Bytes v = b->Get(Bytes::of(key)); v.present()) {
      json = std::make_unique<JsonWriter>(key, v.view(), std::move(sink));
    } else if (vorp::Bucket* nested = b->Nested(Bytes::of(key))) {
      item = nested;  // a missing key exports the bucket that would hold it
    }
  }
  if (!json) json = std::make_unique<JsonWriter>(item, std::move(sink));
  return std::make_unique<SnapshotExport>(snapshot_, std::move(file), std::move(json));
}

SnapshotExport::SnapshotExport(std::shared_ptr<model_detail::Snapshot> snapshot,
                               std::unique_ptr<FileWriting> file, std::unique_ptr<JsonWriter> json)
    : snapshot_(std::move(snapshot)), file_(std::move(file)), json_(std::move(json)) {}

SnapshotExport::~SnapshotExport() = default;

bool SnapshotExport::step(Clock::time_point deadline) {
  if (!file_) return true;
  if (!snapshot_->live()) {
    err_ = vorp::ErrTxClosed;
  } else if (!json_->step(deadline)) {
    return false;
  } else {
    err_ = json_->error() ? json_->error() : file_->finish();
  }
  // An unfinished file is removed with its writing.
  json_.reset();
  file_.reset();
  return true;
}
