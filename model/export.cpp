// Export of a value as text, or of a pair or bucket as JSON, into a file the user names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/path.h"
#include "model/session.h"
#include "model/walk.h"

using vorp::Bytes;
using vorp::Error;
using vorp::Tx;
using model_detail::bytes;

namespace {

constexpr int kExportFlags = O_WRONLY | O_CREAT | O_TRUNC;

Error osError(const char* op, const std::string& fn, int err) {
  return Error::make(std::string(op) + " " + fn + ": " + std::strerror(err));
}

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

// True when fd is the file of the open database: truncating that would destroy the data
// the process has mapped, so an export must never write there.
bool Session::isOpenDatabase(int fd) const {
  struct stat target, database;
  if (handle_ == nullptr || handle_->Path().empty()) return false;
  if (::fstat(fd, &target) != 0 || ::stat(handle_->Path().c_str(), &database) != 0) return false;
  return target.st_dev == database.st_dev && target.st_ino == database.st_ino;
}

Error Session::writeToFile(const std::string& fn, std::string_view s, int mode) const {
  // Truncate only after the target is known not to be the database itself.
  int fd = ::open(fn.c_str(), mode & ~O_TRUNC, 0660);
  if (fd < 0) return osError("open", fn, errno);
  if (isOpenDatabase(fd)) {
    ::close(fd);
    return Error::make("open " + fn + ": is the open database file");
  }
  Error err;
  if ((mode & O_TRUNC) && ::ftruncate(fd, 0) != 0) err = osError("truncate", fn, errno);
  for (size_t done = 0; done < s.size() && !err;) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = osError("write", fn, errno);
    else done += static_cast<size_t>(n);
  }
  if (!err && ::fsync(fd) != 0) err = osError("sync", fn, errno);
  if (::close(fd) != 0 && !err) err = osError("close", fn, errno);
  return err;
}

Error Session::exportValue(const Path& path, const std::string& fName) {
  // A value needs a bucket and a key.
  if (path.size() < 2) return invalidPath(path);
  return view([&](Tx& tx) -> Error {
    auto [b, err] = findHolder(tx, path);
    if (err) return err;
    std::string text(b->Get(bytes(path.back())).view());
    text += '\n';
    return writeToFile(fName, text, kExportFlags);
  });
}

Error Session::exportJSON(const Path& path, const std::string& fName) {
  if (path.empty()) return invalidPath(path);
  return view([&](Tx& tx) -> Error {
    auto [b, err] = findHolder(tx, path);
    if (err) return err;
    if (path.size() == 1) return writeToFile(fName, genJSONString(b), kExportFlags);
    const std::string& key = path.back();
    if (Bytes v = b->Get(bytes(key)); v.present()) {
      std::string text = "{";
      appendQuoted(text, key);
      text += ':';
      appendQuoted(text, v.view());
      text += '}';
      return writeToFile(fName, text, kExportFlags);
    }
    // A missing key exports the bucket that would hold it.
    vorp::Bucket* item = b->Nested(bytes(key));
    return writeToFile(fName, genJSONString(item ? item : b), kExportFlags);
  });
}
