// Drives the real program in a terminal: a private tmux server (its own socket, its own
// configuration) running an interactive shell. The shell writes the status of every
// finished job to a file, so a test can wait for the program to end (or stop) and read
// its exit status while the pane keeps what was printed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// Runs argv and returns (exit status, standard output + standard error).
struct Output {
  int status = -1;
  std::string out;
  std::string err;
};
// dir, when given, is its working directory.
Output runProgram(const std::vector<std::string>& argv, const std::string& stdinText = "",
                  const std::string& dir = "");

// A fresh temporary directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string shellQuote(const std::string& s);
std::string readFile(const std::string& path);

class Tmux {
 public:
  // A shell in a width x height terminal whose working directory is dir.
  Tmux(int width, int height, const std::string& dir);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Types a command line (arguments quoted for the shell) and Enter.
  void run(const std::vector<std::string>& argv);
  void runLine(const std::string& line);
  // tmux key names, one per argument: "Enter", "Escape", "C-z", "Down", "j" ...
  void keys(const std::vector<std::string>& names);
  // Literal text.
  void type(const std::string& text);
  // Raw bytes, written to the terminal as they are: "ff", "1b 5b 41".
  void sendBytes(const std::string& hex);
  // Pastes text the way a terminal does, bracketed when the program asked for that.
  void paste(const std::string& text);
  // Ends the terminal (the server and its panes): the programs in it lose it.
  void hangUp();
  void resize(int width, int height);

  // The visible pane, one string per row (trailing blanks dropped).
  std::vector<std::string> screen() const;
  std::string screenText() const;
  // The same with the pane's colours and attributes as escape sequences (capture-pane -e).
  std::string styledScreenText() const;
  // The newest paste buffer (where a program's clipboard sequence lands); empty when none.
  std::string pasteBuffer() const;
  // A tmux format expanded for the pane ("#{alternate_on} #{pane_title}"), without the
  // line feed.
  std::string display(const std::string& format) const;
  // Polls the pane until pred holds; false after the time-out. The last pane seen is kept
  // for failure messages.
  bool waitFor(const std::function<bool(const std::string&)>& pred,
               std::chrono::milliseconds timeout = 5s);
  bool waitForText(const std::string& text, std::chrono::milliseconds timeout = 5s);
  // Status of the job that ended (or stopped) last; nothing when it has not by the time-out.
  std::optional<int> waitStatus(std::chrono::milliseconds timeout = 5s);
  // Forgets the previous status, so the next waitStatus waits for a new one.
  void clearStatus();
  const std::string& lastScreen() const { return last_; }

 private:
  std::string tmux(const std::vector<std::string>& args) const;
  TempDir control_;
  std::string socket_;
  std::string statusFile_;
  std::string last_;
};

}  // namespace e2e
