#include "shell/mainloop.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "shell/about.h"
#include "shell/job_runner.h"

void stopOwnProcess() { (void)::kill(::getpid(), SIGSTOP); }

namespace {

// Restore, stop, re-initialise when continued; failures are ignored.
void suspend(term::Terminal& t, const StopProcess& stopProcess) {
  t.restore();
  stopProcess();
  (void)t.init();
}

}  // namespace

LoopEnd mainLoop(term::Terminal& t, Style style, const BrowserFactory& makeBrowser,
                 const StopProcess& stopProcess) {
  using Clock = std::chrono::steady_clock;
  // While input keeps coming the screen is still drawn this often, so it stays alive.
  constexpr auto kBusyRedraw = std::chrono::milliseconds(100);

  std::unique_ptr<Screen> browser = makeBrowser(t);
  AboutScreen about(t, browser->keyHelp());
  std::unique_ptr<Screen> opened;  // the screen a key opened, while it is shown
  Screen* current = browser.get();
  JobRunner jobs;
  layoutAndDrawScreen(t, *current, style);
  Clock::time_point drawn = Clock::now();

  for (bool stale = false;;) {
    // The job the last event started, or the current screen's settling work.
    jobs.start(current->takeJob(), *current);
    while (jobs.running() && !t.eventPending()) {
      if (jobs.run(t)) {
        layoutAndDrawScreen(t, *current, style);
        drawn = Clock::now();
        stale = false;
      }
      if (!jobs.running()) jobs.start(current->takeJob(), *current);
    }
    const term::Event event = t.pollEvent();
    switch (event.type) {
      case term::EventType::key: {
        if (event.mod & term::modAlt) break;
        if (jobs.takeEsc(event, *current)) {
          stale = true;
          break;
        }
        if (event.key == term::keyCtrlZ) suspend(t, stopProcess);
        const ScreenIndex next = current->handleKeyEvent(event);
        if (next >= ScreenIndex::exit) {
          jobs.stopAll();
          return LoopEnd::leaveFile;
        }
        // The job the key started belongs to the screen that took the key.
        jobs.start(current->takeJob(), *current);
        if (next == ScreenIndex::opened) {
          if (std::unique_ptr<Screen> s = current->takeOpenedScreen()) {
            if (opened) jobs.forget(*opened);
            opened = std::move(s);
          }
          current = opened ? opened.get() : browser.get();
        } else {
          if (opened) jobs.forget(*opened);
          opened.reset();
          current = next == ScreenIndex::about ? static_cast<Screen*>(&about) : browser.get();
        }
        stale = true;
        break;
      }
      case term::EventType::paste:
        current->handlePasteEvent(event);
        stale = true;
        break;
      case term::EventType::mouse:
        if (current->handleMouseEvent(event)) stale = true;
        break;
      case term::EventType::resize:
        stale = true;
        break;
      case term::EventType::closed:
        jobs.stopAll();
        return LoopEnd::terminalLost;
      default:
        break;
    }
    if (stale && (!t.eventPending() || Clock::now() - drawn >= kBusyRedraw)) {
      (void)jobs.showDueProgress();
      layoutAndDrawScreen(t, *current, style);
      drawn = Clock::now();
      stale = false;
    }
  }
}
