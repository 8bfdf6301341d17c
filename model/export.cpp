// Export of a value as text, or of a pair or bucket as JSON, into a file the user names.
#include <algorithm>
#include <vector>

#include "base/path.h"
#include "model/session.h"
#include "model/walk.h"

using vorp::Bytes;
using vorp::Error;
using vorp::Tx;
using model_detail::bytes;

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

void appendBucket(std::string& out, vorp::Bucket* b) {
  out += '{';
  bool first = true;
  b->ForEach([&](Bytes key, Bytes value) -> Error {
    vorp::Bucket* nested = value.present() ? nullptr : b->Nested(key);
    if (value.absent() && !nested) return Error();  // damaged: left out, as the tree leaves it
    if (!first) out += ',';
    first = false;
    appendQuoted(out, key.view());
    out += ':';
    if (nested)
      appendBucket(out, nested);
    else
      appendQuoted(out, value.view());
    return Error();
  });
  out += '}';
}

Error invalidPath(const Path& path) {
  return Error::make("exportValue: Invalid Path: " + base::joinPath(path, "/"));
}

// The bucket holding the item path names (the item itself for a one-element path).
std::pair<vorp::Bucket*, Error> findHolder(Tx& tx, const Path& path) {
  auto names = std::span(path).first(std::max<size_t>(1, path.size() - 1));
  auto walk = model_detail::walkBuckets(tx, names);
  if (walk.bucket) return {walk.bucket, Error()};
  if (walk.missing == 0) return {nullptr, Error::make("exportValue: Invalid Bucket")};
  return {nullptr, invalidPath(path)};
}

}  // namespace

std::string genJSONString(vorp::Bucket* b) {
  std::string out;
  appendBucket(out, b);
  return out;
}

Error Session::writeExport(const std::string& fName, std::string_view text) const {
  std::vector<FileId> guarded = others_;
  guarded.push_back(own_);
  return writeToFile(fName, text, guarded);
}

Error Session::exportValue(const Path& path, const std::string& fName) {
  // A value needs a bucket and a key.
  if (path.size() < 2) return invalidPath(path);
  return view([&](Tx& tx) -> Error {
    auto [b, err] = findHolder(tx, path);
    if (err) return err;
    std::string text(b->Get(bytes(path.back())).view());
    text += '\n';
    return writeExport(fName, text);
  });
}

Error Session::exportJSON(const Path& path, const std::string& fName) {
  if (path.empty()) return invalidPath(path);
  return view([&](Tx& tx) -> Error {
    auto [b, err] = findHolder(tx, path);
    if (err) return err;
    if (path.size() == 1) return writeExport(fName, genJSONString(b));
    const std::string& key = path.back();
    if (Bytes v = b->Get(bytes(key)); v.present()) {
      std::string text = "{";
      appendQuoted(text, key);
      text += ':';
      appendQuoted(text, v.view());
      text += '}';
      return writeExport(fName, text);
    }
    // A missing key exports the bucket that would hold it.
    vorp::Bucket* item = b->Nested(bytes(key));
    return writeExport(fName, genJSONString(item ? item : b));
  });
}
