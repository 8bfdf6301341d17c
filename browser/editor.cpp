#include "browser/editor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/quote.h"
#include "model/session.h"

namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string setting(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// What stands at the temporary file's name when it is not a plain file.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "something else";
}

std::string notAFile(mode_t mode) {
  return std::string("the editor left ") + kindOf(mode) + ", not a file";
}

// Removes whatever is at the file's name when the edit ends, however it ends: a directory the
// editor left only when empty, a link but never what it points to.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { (void)remove(); }
  const std::string& path() const { return path_; }
  void take(std::string path) { path_ = std::move(path); }
  // Empty when the name is free again, else what stays there and why (names quoted for the
  // screen: $TMPDIR comes from outside).
  std::string remove() {
    if (path_.empty()) return "";
    const std::string path = std::move(path_);
    path_.clear();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "";  // the editor removed it
    const int done = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
    if (done == 0 || errno == ENOENT) return "";
    return "; not removed: " + base::quoteString(path) + " (" + std::strerror(errno) + ")";
  }

 private:
  std::string path_;
};

// Closes the descriptor at the end of the scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A new file of its own: 128 random bits in the name, created exclusively.
int createPrivateFile(TempFile& file) {
  const std::string tmp = setting("TMPDIR").empty() ? "/tmp" : setting("TMPDIR");
  for (int attempt = 0; attempt < 8; ++attempt) {
    unsigned char random[16];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    std::string name = tmp + "/dunskip-";
    for (unsigned char b : random) {
      name += "0123456789abcdef"[b >> 4];
      name += "0123456789abcdef"[b & 15];
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      file.take(std::move(name));
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

std::string tooLarge() {
  return "the file is too large for a value (over " + std::to_string(Session::maxValueSize) +
         " bytes)";
}

// Maps what the editor left at path into out: empty, or why the value stays. Only a regular
// file of at most a value's size is opened and mapped, never copied: the value is in memory
// once, as the file's own pages. The name is looked at before it is opened (a device is
// never opened) and opened without following a link and without waiting for a FIFO's
// writer, in case it changed in between. The file is this program's own (mode 0600, a
// random name, removed right after), so nothing else cuts it short while it is mapped.
std::string readResult(const std::string& path, base::MappedFile& out) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return systemError("temporary file");
  if (!S_ISREG(st.st_mode)) return notAFile(st.st_mode);
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return systemError("temporary file");
  if (!S_ISREG(st.st_mode)) return notAFile(st.st_mode);
  if (static_cast<uint64_t>(st.st_size) > Session::maxValueSize) return tooLarge();
  if (!out.map(fd.get(), static_cast<size_t>(st.st_size))) return systemError("temporary file");
  return "";
}

// While the editor runs: the keyboard's signals go to it alone (as with system()), a stop
// of the process group stops this process plainly (the terminal library's handler would
// redraw over the editor when continued), and a hang-up or termination is held back until
// the temporary file is removed.
class EditorSignals {
 public:
  EditorSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt_);
    ::sigaction(SIGQUIT, &ignore, &oldQuit_);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(SIGTSTP, &plain, &oldStop_);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &held, &oldMask_);
  }
  ~EditorSignals() { restore(); }
  EditorSignals(const EditorSignals&) = delete;
  EditorSignals& operator=(const EditorSignals&) = delete;
  // Everything as it was before (also in the child, before the shell starts).
  void restore() const {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGQUIT, &oldQuit_, nullptr);
    ::sigaction(SIGTSTP, &oldStop_, nullptr);
    ::sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
  }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
  struct sigaction oldStop_ {};
  sigset_t oldMask_{};
};

// The wait status of `command "$1"` run by /bin/sh with path as $1, or -1.
int runEditor(const std::string& command, const std::string& path, const EditorSignals& signals) {
  const std::string script = command + " \"$1\"";
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    signals.restore();
    ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

}  // namespace

std::string editorCommand() {
  for (const char* name : {"VISUAL", "EDITOR"})
    if (std::string v = setting(name); !v.empty()) return v;
  return "vi";
}

EditResult editInEditor(std::string_view bytes, const std::string& command) {
  EditResult result;
  // Declared first, so that the file is gone before held-back signals are let through.
  const EditorSignals signals;
  TempFile file;
  {
    const Descriptor fd(createPrivateFile(file));
    if (fd.get() < 0 || !writeAll(fd.get(), bytes)) {
      result.failure = systemError("temporary file");
      return result;
    }
  }
  const int status = runEditor(command, file.path(), signals);
  if (status < 0) {
    result.failure = systemError("editor");
  } else if (WIFSIGNALED(status)) {
    result.failure = "editor killed by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) != 0) {
    result.failure = "editor exited with status " + std::to_string(WEXITSTATUS(status));
  } else if (std::string why = readResult(file.path(), result.bytes); !why.empty()) {
    result.failure = std::move(why);
  } else {
    result.outcome = result.bytes.view() == bytes ? EditOutcome::unchanged : EditOutcome::changed;
  }
  // What stays behind is named when the value stays too; a file that was read unlinks like
  // any temporary file, and a failure there goes unsaid.
  const std::string left = file.remove();
  if (result.outcome == EditOutcome::failed) {
    result.failure += left;
    result.bytes.reset();
  }
  return result;
}
