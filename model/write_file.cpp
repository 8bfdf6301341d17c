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

// Something that is not a regular file (a device, a pipe) cannot be replaced: it is written
// as it is, as before.
Error writeInPlace(FileCalls& calls, const std::string& fn, std::string_view s, std::span<const FileId> guarded) {
  const int fd = calls.open(fn.c_str(), O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return osError("open", fn, errno);
  struct stat st {};
  Error err;
  if (::fstat(fd, &st) == 0 && isGuarded(st, guarded)) err = openDatabaseError(fn);
  if (!err)
    if (int e = writeAll(calls, fd, s)) err = osError("write", fn, e);
  if (!err && S_ISREG(st.st_mode) && calls.fsync(fd) != 0) err = osError("sync", fn, errno);
  if (calls.close(fd) != 0 && !err) err = osError("close", fn, errno);
  return err;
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
  const std::string target = resolved(fn);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && isGuarded(old, guarded)) return openDatabaseError(fn);
  if (exists && !S_ISREG(old.st_mode)) return writeInPlace(calls, target, s, guarded);

  std::string temp;
  const int fd = createTemporary(calls, target, temp);
  if (fd < 0) return osError("open", fn, errno);
  Error err;
  if (exists) {
    // The replacement keeps the old file's permissions (and owner, where that is allowed).
    if (::fchmod(fd, old.st_mode & 07777) != 0) err = osError("chmod", fn, errno);
    (void)!::fchown(fd, old.st_uid, old.st_gid);
  }
  if (!err)
    if (int e = writeAll(calls, fd, s)) err = osError("write", fn, e);
  if (!err && calls.fsync(fd) != 0) err = osError("sync", fn, errno);
  if (calls.close(fd) != 0 && !err) err = osError("close", fn, errno);
  // Checked again just before the rename: the name may have been pointed at a database since.
  struct stat now;
  if (!err && ::stat(target.c_str(), &now) == 0 && isGuarded(now, guarded)) err = openDatabaseError(fn);
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = osError("rename", fn, errno);
  if (err) {
    ::unlink(temp.c_str());
    return err;
  }
  syncDirectory(directoryOf(target));
  return Error();
}
