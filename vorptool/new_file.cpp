#include "vorptool/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "vorp/sys.h"

namespace vorptool {

const vorp::Error ErrExists = vorp::Error::make("exists already; not overwritten");

namespace {

constexpr std::string_view kTag = ".tmp-";
constexpr size_t kSuffix = 6;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

struct Split {
  std::string folder, name;
};

Split split(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Other failures than a missing file show again, with their cause, when it is created.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether entry is a temporary name of the file called name.
bool isTemporaryOf(std::string_view entry, std::string_view name) {
  if (entry.size() != name.size() + kTag.size() + kSuffix || !entry.starts_with(name)) return false;
  entry.remove_prefix(name.size());
  if (!entry.starts_with(kTag)) return false;
  entry.remove_prefix(kTag.size());
  return entry.find_first_not_of(kAlphabet) == std::string_view::npos;
}

bool sameFile(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// renameat2 with RENAME_NOREPLACE where the file system has it, else a link (which never
// replaces either) and the removal of the old name.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

NewFile::~NewFile() {
  if (fd_ >= 0) sys_.close(fd_);
  if (!temp_.empty() && !placed_) ::unlink(temp_.c_str());
}

// Best effort: a leftover that cannot be removed is only left for a later run.
void NewFile::removeLeftovers() const {
  const Split at = split(path_);
  DIR* dir = ::opendir(at.folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    if (!isTemporaryOf(e->d_name, at.name)) continue;
    const std::string leftover = path_ + std::string(e->d_name).substr(at.name.size());
    int fd = ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Locked: a live run's. Checked again by name after locking, as it may have been
    // removed and its name taken in between.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, leftover))
      ::unlink(leftover.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

vorp::Error NewFile::create() {
  if (exists(path_)) return ErrExists;
  removeLeftovers();
  std::random_device seed;
  std::mt19937_64 rng((uint64_t(seed()) << 32) ^ seed());
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string name = path_ + std::string(kTag);
    for (size_t i = 0; i < kSuffix; i++) name += kAlphabet[rng() % kAlphabet.size()];
    int fd = sys_.open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return vorp::sysError(errno);
    // Another run's removal of leftovers may have locked it first, or removed it before the
    // lock was taken: a new name then.
    if (sys_.flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, name)) {
      fd_ = fd;
      temp_ = std::move(name);
      return {};
    }
    sys_.close(fd);
  }
  return vorp::sysError(EEXIST);
}

void NewFile::release() {
  if (fd_ >= 0) sys_.close(fd_);
  fd_ = -1;
}

vorp::Error NewFile::place() {
  if (fd_ >= 0) {
    // The data before the name: a file found at the path is always whole.
    int synced = sys_.fdatasync(fd_);
    int err = errno;
    int closed = sys_.close(fd_);
    fd_ = -1;
    if (synced != 0 || closed != 0) return vorp::sysError(synced != 0 ? err : errno);
  }
  if (renameNoReplace(temp_, path_) != 0)
    return errno == EEXIST ? ErrExists : vorp::sysError(errno);
  placed_ = true;
  int dir = sys_.open(split(path_).folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (dir < 0) return vorp::sysError(errno);
  int synced = sys_.fsync(dir);
  int err = errno;
  sys_.close(dir);
  return synced == 0 ? vorp::Error() : vorp::sysError(err);
}

}  // namespace vorptool
