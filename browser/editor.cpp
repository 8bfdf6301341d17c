#include "browser/editor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string setting(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Removes the file when the edit ends, however it ends.
struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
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
      file.path = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool readAll(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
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
  const int fd = createPrivateFile(file);
  if (fd < 0) {
    result.failure = systemError("temporary file");
    return result;
  }
  if (!writeAll(fd, bytes)) {
    result.failure = systemError("temporary file");
    ::close(fd);
    return result;
  }
  ::close(fd);
  const int status = runEditor(command, file.path, signals);
  if (status < 0) {
    result.failure = systemError("editor");
  } else if (WIFSIGNALED(status)) {
    result.failure = "editor killed by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) != 0) {
    result.failure = "editor exited with status " + std::to_string(WEXITSTATUS(status));
  } else if (!readAll(file.path, result.bytes)) {
    result.failure = systemError("temporary file");
  } else {
    result.outcome = result.bytes == bytes ? EditOutcome::unchanged : EditOutcome::changed;
  }
  return result;
}
