// Start-up: parse the command line, take over the terminal, and browse the named database
// files one after another. Every database opened stays open, and locked, until the end;
// then they are closed newest first and the terminal is restored.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/flags.h"
#include "base/quote.h"
#include "shell/mainloop.h"
#include "shell/program.h"
#include "browser/screen.h"
#include "shell/style.h"
#include "model/session.h"
#include "term/curses_terminal.h"
#include "vorp/vorp.h"

namespace {

// Runs the main loop of one file on session (none: the "Invalid DB" screen).
LoopEnd browse(term::Terminal& terminal, Style style, Session* session, const std::string& filename) {
  return mainLoop(terminal, style, [&](term::Terminal& t) {
    return std::make_unique<BrowserScreen>(t, session, filename);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine cl =
      parseCommandLine(std::vector<std::string>(argv, argv + argc), std::string(ProgramName), std::cerr);
  if (!cl.ok) return 2;
  if (cl.files.empty()) {
    std::cerr << usageText(std::string(ProgramName));
    return 2;
  }

  term::CursesTerminal terminal;
  vorp::setFatalCleanup(term::CursesTerminal::restoreActive);
  if (auto err = terminal.init()) {
    std::cerr << *err << '\n';
    return 2;
  }
  const Style style = defaultStyle();
  terminal.setOutput256();

  std::vector<std::unique_ptr<vorp::DB>> opened;  // closed newest first at the end
  std::vector<FileId> openFiles;                 // their identities, which no export may replace
  vorp::Options options;
  options.Timeout = cl.args.DBOpenTimeout;
  for (const std::string& currentFilename : cl.files) {
    auto [handle, err] = vorp::DB::Open(currentFilename, 0600, &options);
    if (err == vorp::ErrTimeout) {
      terminal.restore();
      std::printf("File %s is locked. Make sure it's not used by another app and try again\n",
                  currentFilename.c_str());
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
    Session session(handle.get());  // the tree lives as long as this file is browsed
    session.guardFiles(openFiles);
    openFiles.push_back(session.fileId());
    opened.push_back(std::move(handle));
    // Without a terminal the remaining files cannot be browsed: the program ends as after
    // the last one.
    if (browse(terminal, style, &session, currentFilename) == LoopEnd::terminalLost) break;
  }

  for (auto it = opened.rbegin(); it != opened.rend(); ++it) (void)(*it)->Close();
  terminal.restore();
  return 0;
}
