/*
 * Runs child processes with captured output and, on top of that, drives a bash shell inside a
 * private tmux server. Every tmux action is one short-lived client started through runProgram on
 * the server's own socket. The shell's prompt hook writes each job's status to a file; runLine
 * deletes that file before typing a command, and waitStatus polls until it is back. Screen waits
 * poll the captured pane text in the same way and leave the latest capture in last_.
 */
#include "tests/e2e/app_tmux.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

// The -1 left behind marks the stream as finished: poll skips negative descriptors, and the read
// loop ends once both are -1.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Output runProgram(const std::vector<std::string>& argv, const std::string& stdinText,
                  const std::string& dir) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must drop its copy of in[1] too, or it would never see the end of its own standard
    // input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the stdio buffers and exit handlers inherited from the parent; 127 is also the
    // shell's status for a command not found.
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (!stdinText.empty() && write(in[1], stdinText.data(), stdinText.size()) < 0) {
    // The program may not read its input; its output still tells what it did.
  }
  ::close(in[1]);
  Output result;
  int fds[2] = {out[0], err[0]};
  std::string* sinks[2] = {&result.out, &result.err};
  // Both pipes are drained together, since a child blocked on a full error pipe would never close
  // its output, and the reverse.
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) break;
    for (int k = 0; k < 2; k++) {
      if (fds[k] < 0 || !(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[k], buf, sizeof buf);
      if (n <= 0)
        closeFd(fds[k]);
      else
        sinks[k]->append(buf, size_t(n));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Signals are reported as a shell does: SIGKILL, 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dunskip-e2e-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern, which then holds the real path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    // A single quote cannot occur inside single quotes, so it closes them, adds an escaped quote
    // and reopens them: it's becomes 'it'\''s'.
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

Tmux::Tmux(int width, int height, const std::string& dir) {
  socket_ = control_.file("tmux.sock");
  statusFile_ = control_.file("status");
  std::string conf = control_.file("tmux.conf");
  // With escape-time 0 tmux does not hold back a lone Esc to see whether a sequence follows;
  // set-clipboard on lets a program in the pane fill the paste buffer.
  std::ofstream(conf) << "set -g default-terminal tmux-256color\n"
                         "set -g status off\n"
                         "set -g escape-time 0\n"
                         "set -g history-limit 0\n"
                         "set -g set-clipboard on\n";
  // The prompt command records the status of each job as it finishes or stops.
  std::string shell = "env -u TMUX PS1='$ ' HISTFILE=/dev/null PROMPT_COMMAND=" +
                      shellQuote("echo $? > " + shellQuote(statusFile_)) +
                      " bash --norc --noprofile -i";
  tmux({"-f", conf, "new-session", "-d", "-s", "t", "-x", std::to_string(width), "-y",
         std::to_string(height), "-c", dir, shell});
  // The first prompt writes a status as well, which shows that the shell is ready; it is cleared
  // so that it cannot pass for a job's.
  if (!waitStatus(10s)) throw std::runtime_error("the shell in tmux did not start");
  clearStatus();
}

Tmux::~Tmux() { tmux({"kill-server"}); }

std::string Tmux::tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv).out;
}

void Tmux::run(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + shellQuote(a);
  runLine(line);
}

void Tmux::runLine(const std::string& line) {
  // Must come before the keys are sent, or waitStatus could return the previous job's status.
  clearStatus();
  // -l sends the text literally, so a line that reads like a key name is still typed out.
  tmux({"send-keys", "-t", "t", "-l", line});
  tmux({"send-keys", "-t", "t", "Enter"});
}

void Tmux::keys(const std::vector<std::string>& names) {
  for (const std::string& k : names) tmux({"send-keys", "-t", "t", k});
}

void Tmux::type(const std::string& text) { tmux({"send-keys", "-t", "t", "-l", text}); }

void Tmux::sendBytes(const std::string& hex) {
  std::vector<std::string> args = {"send-keys", "-t", "t", "-H"};
  std::istringstream words(hex);
  for (std::string byte; words >> byte;) args.push_back(byte);
  tmux(args);
}

void Tmux::paste(const std::string& text) {
  const std::string file = control_.file("paste");
  std::ofstream(file, std::ios::binary) << text;
  tmux({"load-buffer", "-b", "p", file});
  // -p adds bracketed-paste markers if the program asked for them, and -d drops the buffer
  // afterwards. Loading from a file keeps megabytes of text off the command line.
  tmux({"paste-buffer", "-p", "-d", "-b", "p", "-t", "t"});
}

void Tmux::hangUp() { tmux({"kill-server"}); }

void Tmux::resize(int width, int height) {
  tmux({"resize-window", "-t", "t", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::vector<std::string> Tmux::screen() const {
  std::vector<std::string> rows;
  std::istringstream s(screenText());
  for (std::string row; std::getline(s, row);) rows.push_back(row);
  return rows;
}

std::string Tmux::pasteBuffer() const { return tmux({"show-buffer"}); }

std::string Tmux::display(const std::string& format) const {
  std::string s = tmux({"display-message", "-p", "-t", "t", format});
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string Tmux::screenText() const { return tmux({"capture-pane", "-p", "-t", "t"}); }

std::string Tmux::styledScreenText() const { return tmux({"capture-pane", "-p", "-e", "-t", "t"}); }

bool Tmux::waitFor(const std::function<bool(const std::string&)>& pred,
                   std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Captured before the deadline is checked, so even a zero timeout tests the screen once.
    last_ = screenText();
    if (pred(last_)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool Tmux::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout);
}

std::optional<int> Tmux::waitStatus(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::string s = readFile(statusFile_);
    // The redirection creates the file before echo fills it, so only a trailing newline proves the
    // number complete. The file stays, and a second wait returns the same status at once.
    if (!s.empty() && s.back() == '\n') return std::atoi(s.c_str());
    if (std::chrono::steady_clock::now() > deadline) {
      last_ = screenText();
      return std::nullopt;
    }
    std::this_thread::sleep_for(20ms);
  }
}

void Tmux::clearStatus() { std::filesystem::remove(statusFile_); }

}  // namespace e2e
