// Start-up: parse the command line, take over the terminal, and browse the named database
// files one after another. Every database opened stays open, and locked, until the end;
// then they are closed newest first and the terminal is restored.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/flags.h"
#include "app/lock_wait.h"
#include "base/quote.h"
#include "shell/mainloop.h"
#include "shell/program.h"
#include "browser/screen.h"
#include "shell/style.h"
#include "model/session.h"
#include "term/curses_terminal.h"
#include "term/palette.h"
#include "vorp/vorp.h"

namespace {

// Runs the main loop of one file on session (none: the "Invalid DB" screen); notice, when
// there is one, stands on the message line first.
LoopEnd browse(term::Terminal& terminal, Style style, Session* session, const std::string& filename,
               const FileAccess& access = {}, const std::string& notice = {}) {
  return mainLoop(terminal, style, [&](term::Terminal& t) {
    auto screen = std::make_unique<BrowserScreen>(t, session, filename, access);
    if (!notice.empty()) screen->setMessage(notice);
    return screen;
  });
}

struct OpenedFile {
  std::unique_ptr<vorp::DB> handle;
  vorp::Error err;
  FileAccess access;
  std::string notice;
};

// True when the system refused to open a file for writing only (no write permission, a
// read-only mount); the file may still be readable.
bool writeRefused(const vorp::Error& err) {
  return err.kind() == vorp::ErrorKind::system && (err.errnum() == EACCES || err.errnum() == EROFS);
}

// Opens one file as asked; a file the user may read but not write opens read-only by itself.
// When that fails too, the first error stands. A wait for the lock is shown on the terminal
// and can be given up (ErrTimeout, as when the time-out runs out); what was typed during
// it is dropped.
OpenedFile openFile(const std::string& name, const Args& args, term::Terminal& terminal,
                    Style style) {
  LockWait wait(terminal, style, name);
  vorp::Options options;
  options.Timeout = args.DBOpenTimeout;
  options.ReadOnly = args.ReadOnly;
  options.KeepWaiting = [&wait] { return wait.keepWaiting(); };
  OpenedFile f;
  std::tie(f.handle, f.err) = vorp::DB::Open(name, 0600, &options);
  if (args.ReadOnly) {
    f.access = {true, readOnlyRequested};
  } else if (writeRefused(f.err)) {
    options.ReadOnly = true;
    auto [handle, err] = vorp::DB::Open(name, 0600, &options);
    if (!err || err.is(vorp::ErrTimeout)) {
      f.access = {true, "cannot be written: " + f.err.message()};
      f.notice = "Opened read-only: " + f.err.message();
      f.handle = std::move(handle);
      f.err = err;
    }
  }
  wait.dropTypeAhead();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine cl =
      parseCommandLine(std::vector<std::string>(argv, argv + argc), std::string(ProgramName), std::cerr);
  if (!cl.ok) return 2;
  if (cl.args.Version) {
    std::cout << ProgramName << ' ' << vorp::Version() << '\n';
    return std::cout.flush() ? 0 : 1;
  }
  if (cl.files.empty()) {
    std::cerr << usageText(std::string(ProgramName));
    return 2;
  }

  term::CursesTerminal terminal(
      {.mouse = cl.args.Mouse, .colours = !term::noColourAsked(std::getenv("NO_COLOR"))});
  vorp::setFatalCleanup(term::CursesTerminal::restoreActive);
  vorp::stopOnMapFaults(term::CursesTerminal::restoreFromSignal);
  if (const vorp::Error err = terminal.init()) {
    std::cerr << err.message() << '\n';
    return 2;
  }
  const Style style = defaultStyle();
  terminal.setOutput256();

  std::vector<std::unique_ptr<vorp::DB>> opened;  // closed newest first at the end
  std::vector<FileId> openFiles;                 // their identities, which no export may replace
  for (const std::string& currentFilename : cl.files) {
    OpenedFile f = openFile(currentFilename, cl.args, terminal, style);
    const vorp::Error err = f.err;
    if (err.is(vorp::ErrTimeout)) {
      terminal.restore();
      std::printf("File %s is locked. Make sure it's not used by another app and try again\n",
                  base::quoteIfUnprintable(currentFilename).c_str());
      return 1;
    }
    if (err && cl.files.size() > 1) {
      if (browse(terminal, style, nullptr, currentFilename) == LoopEnd::terminalLost) break;
      continue;
    }
    if (err) {
      terminal.restore();
      std::printf("Error reading file: %s\n", base::quoteString(err.message()).c_str());
      return 111;
    }
    Session session(f.handle.get());  // the tree lives as long as this file is browsed
    session.guardFiles(openFiles);
    openFiles.push_back(session.fileId());
    opened.push_back(std::move(f.handle));
    // Without a terminal the remaining files cannot be browsed: the program ends as after
    // the last one.
    if (browse(terminal, style, &session, currentFilename, f.access, f.notice) == LoopEnd::terminalLost) break;
  }

  for (auto it = opened.rbegin(); it != opened.rend(); ++it) (void)(*it)->Close();
  terminal.restore();
  return 0;
}
