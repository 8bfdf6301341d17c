#include "model/write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

using vorp::Error;

namespace {

constexpr mode_t kNewFileMode = 0660;

Error osError(const char* op, const std::string& fn, int err) {
  return vorp::wrapError(std::string(op) + " " + fn + ": ", vorp::sysError(err));
}

Error openDatabaseError(const std::string& fn) { return Error::make("open " + fn + ": is an open database file"); }

bool isGuarded(const struct stat& st, std::span<const FileId> guarded) {
  return std::any_of(guarded.begin(), guarded.end(),
                     [&](const FileId& id) { return id.dev == st.st_dev && id.ino == st.st_ino; });
}

// The file a name finally stands for: a symbolic link is followed, so that the link stays
// and the file it points at is replaced. A name that does not resolve is used as it is.
std::string resolved(const std::string& fn) {
  struct stat st;
  if (::lstat(fn.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return fn;
  char buf[PATH_MAX];
  return ::realpath(fn.c_str(), buf) ? std::string(buf) : fn;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// All of s, from where fd stands; the operating system's errno on failure.
int writeAll(FileCalls& calls, int fd, std::string_view s) {
  for (size_t done = 0; done < s.size();) {
    const ssize_t n = calls.write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// A new, empty file in dir whose name starts with a dot and the target's name; its fd, or -1
// with errno set.
int createTemporary(FileCalls& calls, const std::string& target, std::string& name) {
  const std::string base = target.substr(target.rfind('/') + 1);
  const std::string dir = directoryOf(target);
  const auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = dir + "/." + base + ".export-" + std::to_string(::getpid()) + "-" + std::to_string(stamp + attempt);
    const int fd = calls.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);  // the new name is in place either way; this only hurries it to disk
  ::close(fd);
}

}  // namespace

FileId fileIdOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

int FileCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileCalls::write(int fd, const void* buf, size_t n) { return ::write(fd, buf, n); }
int FileCalls::fsync(int fd) { return ::fsync(fd); }
int FileCalls::close(int fd) { return ::close(fd); }

FileCalls& FileCalls::real() {
  static FileCalls calls;  // stateless
  return calls;
}

Error writeToFile(const std::string& fn, std::string_view s, std::span<const FileId> guarded, FileCalls& calls) {
  return writeFileFrom(fn, [&](const TextSink& sink) { return sink(s); }, guarded, calls);
}

// A regular file (or a new one) is replaced by a new file beside it; anything else (a
// device, a pipe) cannot be replaced and is written in place, as before.
FileWriting::FileWriting(const std::string& fn, std::span<const FileId> guarded, FileCalls& calls)
    : calls_(calls), fn_(fn), target_(resolved(fn)), guarded_(guarded.begin(), guarded.end()) {
  struct stat old;
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  if (exists && isGuarded(old, guarded)) {
    err_ = openDatabaseError(fn);
    return;
  }
  if (exists && !S_ISREG(old.st_mode)) {
    inPlace_ = true;
    regular_ = false;
    fd_ = calls_.open(target_.c_str(), O_WRONLY | O_CLOEXEC, kNewFileMode);
    if (fd_ < 0) {
      err_ = osError("open", target_, errno);
      return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
      regular_ = S_ISREG(st.st_mode);
      if (isGuarded(st, guarded)) err_ = openDatabaseError(target_);
    }
    return;
  }
  fd_ = createTemporary(calls_, target_, temp_);
  if (fd_ < 0) {
    err_ = osError("open", fn, errno);
    return;
  }
  if (exists) {
    // The replacement keeps the old file's permissions (and owner, where that is allowed).
    if (::fchmod(fd_, old.st_mode & 07777) != 0) err_ = osError("chmod", fn, errno);
    (void)!::fchown(fd_, old.st_uid, old.st_gid);
  }
}

FileWriting::~FileWriting() {
  if (fd_ >= 0) (void)calls_.close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

const std::string& FileWriting::shownName() const { return inPlace_ ? target_ : fn_; }

Error FileWriting::put(std::string_view piece) {
  if (err_) return err_;
  if (int e = writeAll(calls_, fd_, piece)) err_ = osError("write", shownName(), e);
  return err_;
}

Error FileWriting::finish() {
  if (fd_ < 0) return err_;
  if (!err_ && regular_ && calls_.fsync(fd_) != 0) err_ = osError("sync", shownName(), errno);
  const int fd = fd_;
  fd_ = -1;
  if (calls_.close(fd) != 0 && !err_) err_ = osError("close", shownName(), errno);
  if (inPlace_ || err_) return err_;
  // Checked again just before the rename: the name may have been pointed at a database since.
  struct stat now;
  if (::stat(target_.c_str(), &now) == 0 && isGuarded(now, guarded_)) err_ = openDatabaseError(fn_);
  if (!err_ && ::rename(temp_.c_str(), target_.c_str()) != 0) err_ = osError("rename", fn_, errno);
  if (err_) return err_;  // the destructor removes the new file
  temp_.clear();
  syncDirectory(directoryOf(target_));
  return Error();
}

Error writeFileFrom(const std::string& fn, const TextMaker& make, std::span<const FileId> guarded,
                    FileCalls& calls) {
  FileWriting w(fn, guarded, calls);
  if (w.error()) return w.error();
  if (Error e = make([&](std::string_view piece) { return w.put(piece); })) return e;
  return w.finish();
}
