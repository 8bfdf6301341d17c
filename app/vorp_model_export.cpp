// Export of a value as text, or of a pair or bucket as JSON, into a file the user names.
#include <algorithm>
#include <vector>

#include "app/vorp_model_engine.h"

using vorp::Bucket;
using vorp::Bytes;
using vorp::Error;
using vorp::Tx;
using vorp_model_detail::bytes;

namespace {

// A JSON string of raw bytes: the quote, the backslash and control bytes are escaped, every
// other byte (UTF-8 or not) is copied as it is.
void appendQuoted(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(s, run, s.size() - run);
  out += '"';
}

void appendBucket(std::string& out, Bucket* b) {
  out += '{';
  bool first = true;
  b->ForEach([&](Bytes key, Bytes value) -> Error {
    if (!first) out += ',';
    first = false;
    appendQuoted(out, key.view());
    out += ':';
    if (value.present())
      appendQuoted(out, value.view());
    else
      appendBucket(out, b->Nested(key));
    return Error();
  });
  out += '}';
}

Error invalidPath(const Path& path) {
  return Error::make("exportValue: Invalid Path: " + vorp_model_detail::join(path, "/"));
}

// The bucket holding the item path names (the item itself for a one-element path).
std::pair<Bucket*, Error> findHolder(Tx& tx, const Path& path) {
  auto names = std::span(path).first(std::max<size_t>(1, path.size() - 1));
  auto walk = vorp_model_detail::walkBuckets(tx, names);
  if (walk.bucket) return {walk.bucket, Error()};
  if (walk.missing == 0) return {nullptr, Error::make("exportValue: Invalid Bucket")};
  return {nullptr, invalidPath(path)};
}


// The files an export must not replace: the database being browsed and the others given.
std::vector<FileId> guardedFiles(std::span<const FileId> others) {
  std::vector<FileId> out(others.begin(), others.end());
  out.push_back(fileIdOf(*db));
  return out;
}

}  // namespace

std::string genJSONString(Bucket* b) {
  std::string out;
  appendBucket(out, b);
  return out;
}

Error exportValue(const Path& path, const std::string& fName, std::span<const FileId> openFiles) {
  // A value needs a bucket and a key.
  if (path.size() < 2) return invalidPath(path);
  return vorp_model_detail::view([&](Tx& tx) -> Error {
    auto [b, err] = findHolder(tx, path);
    if (err) return err;
    std::string text(b->Get(bytes(path.back())).view());
    text += '\n';
    return writeToFile(fName, text, guardedFiles(openFiles), *db->sys);
  });
}

Error exportJSON(const Path& path, const std::string& fName, std::span<const FileId> openFiles) {
  if (path.empty()) return invalidPath(path);
  return vorp_model_detail::view([&](Tx& tx) -> Error {
    auto [b, err] = findHolder(tx, path);
    if (err) return err;
    if (path.size() == 1) return writeToFile(fName, genJSONString(b), guardedFiles(openFiles), *db->sys);
    const std::string& key = path.back();
    if (Bytes v = b->Get(bytes(key)); v.present()) {
      std::string text = "{";
      appendQuoted(text, key);
      text += ':';
      appendQuoted(text, v.view());
      text += '}';
      return writeToFile(fName, text, guardedFiles(openFiles), *db->sys);
    }
    // A missing key exports the bucket that would hold it.
    Bucket* item = b->Nested(bytes(key));
    return writeToFile(fName, genJSONString(item ? item : b), guardedFiles(openFiles), *db->sys);
  });
}
